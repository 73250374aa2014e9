#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/LoadedImage.h"

// Windows bitmaps. Reads uncompressed 8-bit (grey, or colour through the
// colour table), 24-bit and 32-bit files stored bottom-up or top-down;
// writes uncompressed 8-bit (grey ramp table), 24-bit and 32-bit files.
// Loaded pixels are in the CImage layout: bottom row first, R G B (A).

LoadedImage LoadBMP(const std::string& path);
// Decodes a whole BMP file held in memory.
LoadedImage DecodeBMP(const std::uint8_t* bytes, std::size_t size);

// Header probes; -1 when the file cannot be opened or has no complete header.
// They answer what LoadBMP delivers: the height is positive for top-down
// files, and an 8-bit file with a colour table gives 24 bits per pixel.
int GetBMPWidth(const std::string& path);
int GetBMPHeight(const std::string& path);
int GetBMPBitsPerPixel(const std::string& path);

// Writes 8, 24 or 32 bits per pixel; any other depth writes nothing. The
// caller's pixels are only read. Returns whether the file was written.
bool SaveBMP(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
             const std::uint8_t* pixels);
