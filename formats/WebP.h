#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/ImageRowSink.h"
#include "formats/LoadedImage.h"

// WebP through libwebp. Reading gives lossy and lossless files as R G B, or
// R G B A when the image data has alpha (a lossless bitstream's own alpha
// flag counts, whatever the extended header says, as dwebp takes it), bottom
// row first; an animated file gives its first frame on the animation's
// canvas (transparent where the frame does not cover it). An ICCP chunk
// comes along in `iccProfile`, the orientation of an EXIF chunk (with or
// without the "Exif\0\0" prefix some writers put first) in `orientation`.
// The declared size is checked against the image size bound before anything
// is allocated; the library's refusals become the failure reason.

LoadedImage LoadWEBP(const std::string& path);
// Decodes a whole WebP file held in memory.
LoadedImage DecodeWEBP(const std::uint8_t* bytes, std::size_t size);

// Streams the file's rows into `sink`, top row first, with the metadata
// LoadWEBP gives in the header. A still image is decoded a band at a time,
// so a large picture is never held whole; `chooseDenominator`, when given,
// may have the library scale it down while decoding (see RowScaleChooser),
// faster but not the pixels LoadWEBP gives (with 1 they are the same). An
// animation's first frame comes whole, at the canvas size. False, with the
// reason recorded, when the file is refused.
bool ReadWEBPRows(const std::string& path, const RowScaleChooser& chooseDenominator, ImageRowSink& sink);

// The canvas size and the depth LoadWEBP delivers (24, or 32 with alpha);
// -1 when the file is not a WebP file.
int GetWEBPWidth(const std::string& path);
int GetWEBPHeight(const std::string& path);
int GetWEBPBitsPerPixel(const std::string& path);

// Writes 24 bits per pixel as RGB, 32 as RGBA (alpha kept); other depths and
// sides above 16383 write nothing. `quality` 0-100 sets the lossy quality
// (values outside are clamped); `lossless` stores the exact pixels instead.
// The caller's pixels are only read.
bool SaveWEBP(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
              const std::uint8_t* pixels, int quality, bool lossless);
