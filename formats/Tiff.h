#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/ImageRowSink.h"
#include "formats/LoadedImage.h"

// TIFF through libtiff. Every image the library's RGBA interface can convert
// loads as 32 bits per pixel, R G B A, bottom row first, with straight (not
// premultiplied) alpha; images without alpha get alpha 255. The common
// layouts (8-bit contiguous grey, grey and alpha, RGB, RGBA and 8-bit
// palette) are read strip by strip or tile by tile and converted here, to
// the same pixels; the rest go through that interface. So are 16-bit ones
// of those layouts (palette and associated alpha aside) with an ICC profile
// that the thread's ProfileRowConverter can use: converted through it at
// 16 bits, with the profile not passed on. The picture comes as
// stored, whatever its Orientation tag, which is delivered with it; so is an
// ICC profile (tag 34675). Only the first image of a file is read. Damaged strips do not
// stop reading: the picture is delivered as complete as the library gets it.
// The library's warnings and errors never reach standard error; a failure's
// message becomes its reason. Refused from the header, before libtiff
// allocates for the pixels: more than 8 samples per pixel, samples of other
// than 1, 2, 4, 8 or 16 bits, an unknown planar configuration, a strip or
// tile above the size bound or lying past the end of the file. libtiff's
// single allocations are capped from the same bound.

LoadedImage LoadTIFF(const std::string& path);
// Decodes a whole TIFF file held in memory.
LoadedImage DecodeTIFF(const std::uint8_t* bytes, std::size_t size);
// Streams the rows into `sink`: top row first as strips or tile rows are
// decoded, or, for layouts left to the RGBA interface, the whole picture
// bottom row first. False, with the reason, as LoadTIFF refuses.
bool ReadTIFFRows(const std::string& path, ImageRowSink& sink);

// ImageWidth and ImageLength of the first image; -1 when the file cannot be
// opened as a TIFF.
int GetTIFFWidth(const std::string& path);
int GetTIFFHeight(const std::string& path);

// Writes one Deflate-compressed strip, 8 bits per sample: 8 bits per pixel as
// grey, 16 as grey and alpha, 24 as RGB, 32 as RGBA (alpha declared as
// unassociated). Any other depth writes nothing. The caller's pixels are only
// read. Returns whether the file was written.
bool SaveTIFF(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
              const std::uint8_t* pixels);
