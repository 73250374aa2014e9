#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/ImageRowSink.h"
#include "formats/LoadedImage.h"

enum class ImageFormatId { Jpeg, Bmp, Png, Tga, Tiff, Heic, Avif, WebP, JpegXl, Gif, Raw };

// The most extensions one format has: camera RAW's.
inline constexpr std::size_t kMaxFormatExtensions = 21;

using ImageLoader = LoadedImage (*)(const std::string& path);
// Streams the picture's rows into `sink` (see ImageRowSink); false, with the
// reason recorded, when the file is refused.
using ImageRowReader = bool (*)(const std::string& path, ImageRowSink& sink);
using ImageHeaderProbe = int (*)(const std::string& path);
// A quality above 100 asks writers that have a lossless mode (WebP) for it;
// the lossy writers (JPEG, AVIF) treat it as 100.
inline constexpr int kLosslessQuality = 101;

// Writes width x height pixels of `bitsPerPixel`; quality is used by JPEG,
// WebP and AVIF only.
using ImageWriter = bool (*)(const std::string& path, std::uint32_t width, std::uint32_t height,
                             std::uint32_t bitsPerPixel, const std::uint8_t* pixels, int quality);

// One row of the format table: how a format is recognised, read and written.
struct ImageFormat {
    ImageFormatId id;
    const char* name;                 // "JPEG"
    const char* extensions[kMaxFormatExtensions]; // last extensions naming it; the first is what output names get
    const char* searchTexts[2];       // matched anywhere in a name, case-insensitively
    ImageLoader load;
    ImageRowReader readRows;          // null: read whole, or by a reader of its own (JPEG, WebP)
    ImageHeaderProbe getWidth;
    ImageHeaderProbe getHeight;
    ImageHeaderProbe getBitsPerPixel; // null: the format always loads as fixedBitsPerPixel
    int fixedBitsPerPixel;
    ImageWriter save;                 // null: the format is read only
};

// The formats in their fixed search order: JPEG, BMP, PNG, TGA, TIFF, HEIC,
// AVIF, WebP, JPEG XL, GIF, RAW (camera RAW files, read only, found by
// content and extension only).
std::span<const ImageFormat> ImageFormats();

const ImageFormat* FindImageFormat(ImageFormatId id);

// The first format, in table order, one of whose search texts occurs anywhere
// in `name`, case-insensitively (".jpg" or ".jpeg", ".bmp", ".png", ".tga",
// ".tif", ".heic" or ".heif", ".avif", ".webp", ".jxl", ".gif").
const ImageFormat* FindFormatBySearchText(std::string_view name);

// The format named by the extension after the last '.' of the file part of
// `name` (jpg, jpeg, bmp, png, tga, tif, tiff, heic, heif, avif, webp, jxl,
// gif, and the camera RAW extensions dng, cr2, cr3, nef, nrw, arw, srf, sr2,
// orf, raf, rw2, pef, srw, x3f, 3fr, iiq, rwl, erf, kdc, dcr, mrw; any letter
// case).
const ImageFormat* FindFormatByExtension(std::string_view name);

// The format whose signature starts `head` (JPEG FF D8 FF, PNG's 8 bytes,
// "BM", "II*\0", "MM\0*", an ISO media "ftyp" box of a HEIC or AVIF brand,
// "RIFF....WEBP", a JPEG XL codestream or container, "GIF87a" or "GIF89a",
// the RAW formats' own signatures of HasRawSignature); null when none does.
// TIFF-based RAW files look like TIFF here: FindFormatForReading looks
// further.
const ImageFormat* FindFormatBySignature(const std::uint8_t* head, std::size_t size);

// Reading: the content's signature decides, then the last extension, then
// the search texts. A file that starts as a TIFF is RAW when its content
// says so (IsRawTiffFile) or its last extension is a RAW one. Null when
// nothing names a format.
const ImageFormat* FindFormatForReading(const std::string& path);

// Writing: the last extension decides, then the search texts. Null also when
// that format is only read.
const ImageFormat* FindFormatForWriting(std::string_view name);

// The channel count `format`'s writer must be given for an image of
// `channels`: grey+alpha becomes RGBA for writers that cannot store it, JPEG
// takes 1 or 3 channels only, WebP and AVIF 3 or 4. `forPipelineOutput` also turns grey into
// RGB for JPEG, as the normal output is always a three-channel JPEG.
std::uint32_t ChannelsForWriting(const ImageFormat& format, std::uint32_t channels, bool forPipelineOutput);

// Whether outputs of `format` can carry kept metadata (Exif, XMP, IPTC, an
// ICC profile): JPEG, PNG, TIFF, WebP and AVIF; BMP and TGA have no place for it.
bool CarriesMetadata(const ImageFormat& format);
