#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "formats/ImageRowSink.h"
#include "formats/LoadedImage.h"

// HEIC and AVIF through libheif: one adapter for both, since the container is
// the same and the library picks the HEVC or AV1 decoder itself.
//
// Reading gives the primary image with its rotation, mirror and crop applied
// (orientation stays 1), R G B or R G B A (alpha kept straight), bottom row
// first; 10- and 12-bit images are reduced to 8 bits with rounding. An ICC
// profile stored with the image comes along in `iccProfile`. The library's
// own size limit is set from the image size bound, and the declared size is
// checked against the bound before any pixels are decoded. Library errors
// become the failure reason.

LoadedImage LoadHEIF(const std::string& path);
// Decodes a whole HEIC or AVIF file held in memory.
LoadedImage DecodeHEIF(const std::uint8_t* bytes, std::size_t size);

// Told the primary image's size and a stored thumbnail's size (after their
// transformations); answers whether the thumbnail is good enough instead.
using HeifThumbnailChooser = std::function<bool(std::uint32_t primaryWidth, std::uint32_t primaryHeight,
                                                std::uint32_t thumbnailWidth, std::uint32_t thumbnailHeight)>;

// Like LoadHEIF, but decodes the first thumbnail item of the primary image
// instead when `useThumbnail` accepts it. `primaryWidth` and `primaryHeight`
// get the primary image's size in either case (for sizing decisions); a
// result smaller than that size is the thumbnail.
LoadedImage LoadHEIFOrThumbnail(const std::string& path, const HeifThumbnailChooser& useThumbnail,
                                std::uint32_t& primaryWidth, std::uint32_t& primaryHeight);
// The same picture streamed into `sink`, top row first, straight from the
// library's decoded picture (not copied whole once more). False, with the
// reason, as LoadHEIFOrThumbnail refuses.
bool ReadHEIFRowsOrThumbnail(const std::string& path, const HeifThumbnailChooser& useThumbnail, ImageRowSink& sink,
                             std::uint32_t& primaryWidth, std::uint32_t& primaryHeight);

// The primary image's size after its transformations, and the depth LoadHEIF
// delivers (24, or 32 with alpha); -1 when the file cannot be read as HEIF.
int GetHEIFWidth(const std::string& path);
int GetHEIFHeight(const std::string& path);
int GetHEIFBitsPerPixel(const std::string& path);

// Writes an AVIF file with libheif's AV1 encoder: 24 bits per pixel as RGB,
// 32 as RGBA (alpha kept); other depths write nothing. `quality` 0-100 sets
// the lossy quality (values outside are clamped). The encoder runs at a speed
// that keeps thumbnails quick. The caller's pixels are only read.
bool SaveAVIF(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
              const std::uint8_t* pixels, int quality);

// The loaded library's version ("1.15.1"); null when it cannot be loaded.
const char* HeifLibraryVersion();
