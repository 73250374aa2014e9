/*
 * Parses a share such as "2/5" into a checked index and count, and hashes source keys to decide
 * which share they fall in.
 */
#include "app/SourceShard.h"

#include <charconv>
#include <system_error>

namespace {

std::optional<std::uint64_t> ParsePositive(std::string_view text)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    // Reaching the end rules out "3x", and the error code rules out signs and numbers beyond 64
    // bits.
    if (text.empty() || failure != std::errc() || stop != end || value == 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<SourceShard> SourceShard::FromText(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const auto index = ParsePositive(text.substr(0, slash));
    const auto count = ParsePositive(text.substr(slash + 1));
    if (!index || !count || *index > *count)
        return std::nullopt;
    return SourceShard(*index, *count);
}

std::uint64_t SourceShard::KeyHash(std::string_view key)
{
    std::uint64_t hash = 14695981039346656037u;
    for (const char c : key) {
        // Without the cast a byte such as 0xC3 could be sign-extended and change the hash between
        // platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211u;
    }
    return hash;
}
