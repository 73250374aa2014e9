#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/ImageRowSink.h"
#include "formats/LoadedImage.h"

// Truevision TGA files. Reads image types 1, 2, 3 (colour-mapped, true
// colour, grey) and their run-length forms 9, 10, 11:
//  - colour-mapped pixels (8- or 16-bit indices) through their colour map of
//    15-, 16-, 24- or 32-bit entries: RGBA for 32-bit entries and for 16-bit
//    ones when the descriptor declares alpha bits, RGB otherwise;
//  - true colour of 24 (RGB) and 32 bits (RGBA), and 15/16-bit 5-5-5 pixels
//    widened to RGB, or RGBA when 16-bit and alpha bits are declared (the top
//    bit is then alpha: set is opaque);
//  - 8-bit grey, and 16-bit grey with alpha (2 channels).
// The descriptor's origin bits are honoured: top-down and right-to-left rows
// come out in the CImage layout (bottom row first, left to right).
// A file shorter than its data, a run past the image, an index outside the
// colour map and a size above the image bound are refused with a reason.
LoadedImage LoadTGA(const std::string& path);
// Decodes a whole TGA file held in memory.
LoadedImage DecodeTGA(const std::uint8_t* bytes, std::size_t size);
// Streams the file's rows into `sink` in the order they are stored, reading
// the file a large block at a time. False, with the reason, as LoadTGA refuses.
bool ReadTGARows(const std::string& path, ImageRowSink& sink);

// Header probes; -1 when the file cannot be opened or is shorter than the
// 18-byte header. Width and height are the header's; the depth is what
// LoadTGA delivers (8, 16 grey+alpha, 24, 32), or the header's pixel depth
// for a file the loader refuses.
int GetTGAWidth(const std::string& path);
int GetTGAHeight(const std::string& path);
int GetTGABitsPerPixel(const std::string& path);

// Writes an uncompressed file, bottom row first: type 3 for 8 bits per pixel,
// type 2 for 24 and 32 (declaring 8 alpha bits). Any other depth, and images
// wider or taller than 65535 pixels, write nothing. The caller's pixels are
// only read. Returns whether the file was written.
bool SaveTGA(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
             const std::uint8_t* pixels);
