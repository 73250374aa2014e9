#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/ImageRowSink.h"
#include "formats/LoadedImage.h"

// JPEG XL through libjxl. Reading gives R G B, or R G B A when the file has
// alpha (straight: premultiplied files are divided out by the library),
// bottom row first, with the file's orientation applied by
// the library (orientation stays 1); every bit depth is converted to 8 bits
// by the library (16 for ReadJXLRows' deep pictures), grey becomes RGB, and an animation gives its first frame.
// The colour profile of the delivered pixels comes along in `iccProfile`
// unless they are plain sRGB; a grey picture's is its grey profile, which
// the colour stage applies to such grey-in-substance RGB. The declared size is checked against the image
// size bound before the library allocates the picture; its errors become the
// failure reason, and nothing it prints reaches standard error.

LoadedImage LoadJXL(const std::string& path);
// Decodes a whole JPEG XL file held in memory.
LoadedImage DecodeJXL(const std::uint8_t* bytes, std::size_t size);
// The same picture handed to `sink` whole (TakeWholePicture), with 16-bit
// samples, two bytes each, when the file is deeper than 8 bits and the sink
// takes them. False, with the reason, as LoadJXL refuses.
bool ReadJXLRows(const std::string& path, ImageRowSink& sink);

// The size after orientation and the depth LoadJXL delivers (24, or 32 with
// alpha); -1 when the file has no readable JPEG XL header.
int GetJXLWidth(const std::string& path);
int GetJXLHeight(const std::string& path);
int GetJXLBitsPerPixel(const std::string& path);

// The loaded library's version as major * 1000000 + minor * 1000 + patch; 0
// when it cannot be loaded.
std::uint32_t JxlLibraryVersionNumber();
