#pragma once

#include <cstdint>

#include "image/Image.h"

// A width x height image of one-byte samples whose buffer is not cleared, for
// filters that write every byte of their result: clearing a large buffer
// first would cost a whole extra pass over memory.
inline CImage UninitialisedImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels)
{
    CImage image;
    image.Attach(new std::uint8_t[CImage::ByteCount(width, height, channels)], width, height, channels, channels * 8,
                 false);
    return image;
}
