#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/ImageRowSink.h"
#include "formats/LoadedImage.h"

// GIF through giflib. Reading gives the first frame composed on the logical
// screen, bottom row first: R G B when the frame covers the screen and has no
// transparent index, else R G B A with the transparent index and the screen
// outside the frame fully transparent. Interlaced frames are put in picture
// row order; an index beyond the colour table is black, and a file with no
// colour table at all reads its indices as grey levels. Reading stops at the
// first frame: whatever follows it may be missing or broken, down to the
// block terminator that ends the frame's data. The screen and the
// frame are checked against the image size bound before anything is
// allocated; the library's errors become the failure reason, and a frame
// that ends early is refused as truncated.

LoadedImage LoadGIF(const std::string& path);
// Decodes a whole GIF file held in memory.
LoadedImage DecodeGIF(const std::uint8_t* bytes, std::size_t size);
// Streams what LoadGIF reads into `sink`, top row first, each row as giflib
// gives it; an interlaced frame comes whole (TakeWholePicture). False, with
// the reason, as LoadGIF refuses.
bool ReadGIFRows(const std::string& path, ImageRowSink& sink);

// The logical screen's size and the depth LoadGIF delivers (24 or 32); -1
// when the file is not a GIF or has no image.
int GetGIFWidth(const std::string& path);
int GetGIFHeight(const std::string& path);
int GetGIFBitsPerPixel(const std::string& path);
