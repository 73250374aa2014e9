#pragma once

#include <cstdint>
#include <vector>

#include "image/Image.h"
#include "support/TestSupport.h"

// Small images for filter and pipeline tests, in the CImage layout.

inline CImage MakeImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                        const std::vector<std::uint8_t>& bytes)
{
    CImage image;
    image.SetData(bytes.data(), width, height, channels, channels * 8);
    return image;
}

inline CImage UniformImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::uint8_t value)
{
    return MakeImage(width, height, channels, std::vector<std::uint8_t>(std::size_t{width} * height * channels, value));
}

inline CImage RandomImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::uint32_t seed)
{
    return MakeImage(width, height, channels, SeededBytes(std::size_t{width} * height * channels, seed));
}

inline std::vector<std::uint8_t> ImageBytes(const CImage& image)
{
    if (!image.GetData())
        return {};
    return {image.GetData(), image.GetData() + image.GetDataSize()};
}

// The samples of buffer row y, left to right.
inline std::vector<std::uint8_t> RowBytes(const CImage& image, std::uint32_t y)
{
    const std::uint8_t* row = image.PixelAt(0, y);
    return {row, row + std::size_t{image.GetWidth()} * image.GetBytesPerPixel()};
}
