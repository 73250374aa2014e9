#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/LoadedImage.h"

// Camera RAW files (DNG, CR2, CR3, NEF, ARW, ORF, RAF, RW2 and the others
// LibRaw reads) as whole pictures: see RawFile for how they are developed.
// The picture comes unturned, R G B, bottom row first, with the file's
// orientation in `orientation`. No colour profile comes with it: LibRaw
// delivers sRGB, whatever profile describes the camera.

LoadedImage LoadRAW(const std::string& path);
// Decodes a whole RAW file held in memory (through an anonymous file: see
// RawFile::Open).
LoadedImage DecodeRAW(const std::uint8_t* bytes, std::size_t size);

// The stored picture's size (before its orientation); -1 when the file
// cannot be read as RAW. Every RAW picture loads as 24 bits per pixel but
// those of monochrome sensors (8).
int GetRAWWidth(const std::string& path);
int GetRAWHeight(const std::string& path);
int GetRAWBitsPerPixel(const std::string& path);
