#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/LoadedImage.h"

// Reads the last byte of a decoded image: a buffer shorter than its declared
// size shows up here under AddressSanitizer.
inline void TouchLastDecodedByte(const LoadedImage& image)
{
    if (!image)
        return;
    volatile std::uint8_t last = image.pixels[std::size_t{image.width} * image.height * (image.bitsPerPixel / 8) - 1];
    (void)last;
}
