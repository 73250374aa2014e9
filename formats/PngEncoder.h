#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class AtomicFileWriter;

// One tEXt chunk: a keyword of 1-79 Latin-1 characters and its text.
struct PNGTextEntry {
    std::string keyword;
    std::string text;
};

// Writes PNG files of 8-bit samples: 8 bits per pixel as grey, 16 as grey
// with alpha, 24 as RGB, 32 as RGBA, from pixels in the CImage layout (bottom
// row first). The file holds exactly IHDR, the tEXt chunks asked for, one
// IDAT (the rows filtered by FilterPNGRows, deflated at libdeflate's level 6) and IEND.

// Any other depth, an empty image or a deflate failure writes nothing. The
// caller's pixels are only read. Returns whether the file was written.
bool SavePNG(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
             const std::uint8_t* pixels);

// The same file with `text` chunks in order into `file`, which the caller
// commits. A keyword that is empty, longer than 79 bytes or holds a NUL
// writes nothing.
bool WritePNG(AtomicFileWriter& file, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
              const std::uint8_t* pixels, std::span<const PNGTextEntry> text);

// The filtered image data of width x height pixels of `bytesPerPixel` bytes:
// (1 + width * bytesPerPixel) * height bytes, top row of the picture first,
// each row its filter type byte and its filtered bytes. Each row takes the
// filter (None, Sub, Up, Average, Paeth) whose residuals, read as signed
// bytes, have the smallest sum of magnitudes, the first of them on a tie, as
// libpng and Pillow choose; the row above the top one counts as zeros.
// Differences are modulo 256.
std::unique_ptr<std::uint8_t[]> FilterPNGRows(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel,
                                              const std::uint8_t* pixels);
