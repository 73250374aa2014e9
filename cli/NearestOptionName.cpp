/*
 * Suggests a known option for a mistyped one, first by prefix and then by edit distance under a
 * limit that grows with the name's length.
 */
#include "cli/NearestOptionName.h"

#include <algorithm>
#include <cstddef>

namespace {

// Optimal string alignment distance: Levenshtein plus swaps of neighbours.
std::size_t EditDistance(const std::string& a, const std::string& b)
{
    // d[i][j] is the distance between the first i characters of a and the first j of b; row and
    // column 0 are pure insertions or deletions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Swapped neighbours count as one edit: "vi" for "iv" costs 1, not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::string NearestOptionName(const std::string& typed, const std::vector<std::string>& known)
{
    // "--" and a name: the value of "--name=VALUE" does not count.
    const std::string name = typed.substr(0, typed.find('='));
    if (!name.starts_with("--") || name.size() <= 2)
        return {};
    for (const std::string& candidate : known)
        if (candidate.starts_with(name))
            return candidate;
    // "--recursvie" has 9 letters after the dashes, so 3 edits are allowed.
    const std::size_t allowed = std::max<std::size_t>(1, (name.size() - 2) / 3);
    std::string nearest;
    // One above the limit, so the strict comparison admits the limit itself and keeps the first of
    // equals.
    std::size_t best = allowed + 1;
    for (const std::string& candidate : known) {
        const std::size_t distance = EditDistance(name, candidate);
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}
