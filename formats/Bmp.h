#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/ImageRowSink.h"
#include "formats/LoadedImage.h"

// Windows bitmaps. Reads, stored bottom-up or top-down:
//  - 1-, 4- and 8-bit palette images, uncompressed or RLE4/RLE8, through their
//    colour table: 8-bit grey when every table entry is grey (an 8-bit file
//    without a table gives its indices as grey levels), else 24-bit RGB;
//  - 16-bit (5-5-5, or bit-field masks such as 5-6-5) and 32-bit images
//    (B G R A bytes, or bit-field masks): RGBA when an alpha mask is given
//    (V4/V5 headers, or the alpha bit-field compression) and for plain 32-bit
//    files, whose fourth byte is alpha; RGB otherwise;
//  - 24-bit images as RGB;
//  - 40-byte and larger (V4, V5) info headers and the OS/2 12-byte core header.
// Writes uncompressed 8-bit (grey ramp table), 24-bit and 32-bit files.
// Loaded pixels are in the CImage layout: bottom row first, R G B (A).
// A file shorter than its pixel data, a run or index outside the image or the
// table, and a size above the image bound are refused with a reason.

LoadedImage LoadBMP(const std::string& path);
// Decodes a whole BMP file held in memory.
LoadedImage DecodeBMP(const std::uint8_t* bytes, std::size_t size);
// Streams the file's rows into `sink` in the order they are stored, reading
// the file a large block at a time (run-length files expand their colour
// indices whole first). False, with the reason, as LoadBMP refuses.
bool ReadBMPRows(const std::string& path, ImageRowSink& sink);

// Header probes; -1 when the file cannot be opened or has no complete header.
// They answer what LoadBMP delivers: the height is positive for top-down
// files, and the depth is the loaded one (8 grey, 24 RGB, 32 RGBA). For a
// file the loader refuses they answer the raw header fields.
int GetBMPWidth(const std::string& path);
int GetBMPHeight(const std::string& path);
int GetBMPBitsPerPixel(const std::string& path);

// Writes 8, 24 or 32 bits per pixel; any other depth writes nothing. The
// caller's pixels are only read. Returns whether the file was written.
bool SaveBMP(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
             const std::uint8_t* pixels);
