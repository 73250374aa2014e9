/*
 * Stores every colour as four bytes, so a pixel of 1, 3 or 4 channels is simply the first bytes of
 * its entry.
 */
#include "formats/ColourTable.h"

#include <algorithm>
#include <cstring>

void ColourTable::Add(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
{
    entries.push_back({red, green, blue, alpha});
}

bool ColourTable::IsGrey() const
{
    return std::all_of(entries.begin(), entries.end(),
                       [](const auto& entry) { return entry[0] == entry[1] && entry[1] == entry[2]; });
}

bool ColourTable::ExpandIndex(std::uint32_t index, std::uint32_t channels, std::uint8_t* out) const
{
    if (index >= entries.size())
        return false;
    // `channels` must not exceed 4, the size of an entry.
    std::memcpy(out, entries[index].data(), channels);
    return true;
}

bool ColourTable::ExpandIndices(const std::uint8_t* indices, std::size_t count, std::uint32_t channels,
                                std::uint8_t* out) const
{
    // Pixels before a bad index stay written: with two entries, indices 1, 5 fill one pixel, then
    // give false.
    for (std::size_t i = 0; i < count; ++i, out += channels)
        if (!ExpandIndex(indices[i], channels, out))
            return false;
    return true;
}
