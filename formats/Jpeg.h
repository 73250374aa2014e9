#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/ImageRowSink.h"
#include "formats/LoadedImage.h"
#include "formats/PictureMetadata.h"

// JPEG through libjpeg. Loaded pixels are in the CImage layout: bottom row
// first, grey (8 bits per pixel) or R G B (24), as stored: the orientation
// of an APP1 Exif segment and the ICC profile of the APP2 ICC_PROFILE
// segments (joined in sequence order) come with them, unapplied. CMYK and YCCK files are
// converted to RGB; files from Adobe writers, which announce themselves with
// an Adobe marker, store their inks inverted and are read that way. With a
// ProfileRowConverter installed on the thread and a CMYK profile it can use,
// the inks go through that profile to sRGB and the profile is not passed on;
// otherwise by the plain ink inversion.
//
// A fatal library error never ends the process: the reader gives no image,
// the probes -1, the writer no file, and the library's message becomes the
// failure reason. Warnings about corrupt or missing data do not stop
// decoding: the picture is delivered as the library completes it, and the
// first warning's words are recorded as the codec warning (SetCodecWarning).

LoadedImage LoadJPEG(const std::string& path);
// Decodes a whole JPEG file held in memory.
LoadedImage DecodeJPEG(const std::uint8_t* bytes, std::size_t size);

// Decodes the file row by row into `sink`, optionally reduced by the
// library's DCT scaling: `chooseDenominator`, when given, is told the size the
// header declares and the file's metadata, and answers 1, 2, 4 or 8; the picture then comes as
// ceil(width / d) x ceil(height / d), faster but not the pixels LoadJPEG
// gives (with 1 they are the same). False, with a reason, when the file is
// refused or damaged beyond what the library completes. The size bound
// applies to the declared size, before any scaling. The file's metadata also
// comes in the sink's header.
bool ReadJPEGRows(const std::string& path, const RowScaleChooser& chooseDenominator, ImageRowSink& sink);
// The same for a whole JPEG file held in memory (a camera RAW's preview).
bool DecodeJPEGRows(const std::uint8_t* bytes, std::size_t size, const RowScaleChooser& chooseDenominator,
                    ImageRowSink& sink);

// Header probes; -1 when the file cannot be opened or has no readable header.
// The depth answers what LoadJPEG delivers: 8 for greyscale, 24 for colour,
// CMYK and YCCK; other component counts answer components x 8.
int GetJPEGWidth(const std::string& path);
int GetJPEGHeight(const std::string& path);
int GetJPEGBitsPerPixel(const std::string& path);

// Writes 8 (greyscale) or 24 (RGB) bits per pixel; any other depth writes
// nothing. `quality` goes to the library unchanged (it clamps to 1..100) with
// baseline tables forced; Huffman tables are optimised. The caller's pixels
// are only read. Returns whether the file was written.
bool SaveJPEG(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
              const std::uint8_t* pixels, int quality);
