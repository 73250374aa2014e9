#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/Bmp.h"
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

// Writes the image as a BMP file, for pipeline tests that need a source.
inline bool WriteBmpFile(const std::string& path, const CImage& image)
{
    return SaveBMP(path, image.GetWidth(), image.GetHeight(), image.GetBitsPerPixel(), image.GetData());
}

// Reads a BMP file into an image; an image without a buffer when it cannot.
inline CImage ReadBmpFile(const std::string& path)
{
    LoadedImage loaded = LoadBMP(path);
    CImage image;
    if (loaded)
        image.Attach(loaded.pixels.release(), loaded.width, loaded.height, loaded.bitsPerPixel / 8,
                     loaded.bitsPerPixel, false);
    return image;
}
