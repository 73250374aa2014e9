/*
 * Swaps rows in pairs from the outside in, without a second buffer.
 */
#include "formats/FlipRows.h"

#include <algorithm>
#include <cstddef>

void FlipRows(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel, std::uint8_t* pixels)
{
    if (!pixels || bitsPerPixel == 0 || bitsPerPixel % 8 != 0)
        return;
    const std::size_t rowBytes = std::size_t{width} * (bitsPerPixel / 8);
    // bottom is one past the lower row: height 5 swaps 0 with 4 and 1 with 3, then stops.
    for (std::uint32_t top = 0, bottom = height; top + 1 < bottom; ++top, --bottom) {
        std::uint8_t* upper = pixels + rowBytes * top;
        std::swap_ranges(upper, upper + rowBytes, pixels + rowBytes * (bottom - 1));
    }
}
