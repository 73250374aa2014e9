/*
 * Swaps the bytes in one pass over tightly packed pixels, with no padding between rows; a fourth
 * byte stays where it is.
 */
#include "formats/SwapRedBlue.h"

#include <cstddef>
#include <utility>

void SwapRedBlue(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel, std::uint8_t* pixels)
{
    if (!pixels || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return;
    const std::size_t step = bitsPerPixel / 8;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < count; ++i, pixels += step)
        std::swap(pixels[0], pixels[2]);
}
