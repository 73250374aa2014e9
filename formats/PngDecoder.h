#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/ImageRowSink.h"
#include "formats/LoadedImage.h"
#include "formats/PngFormat.h"

// PNG images: every valid file is read, interlaced (Adam7) or not: grey at
// 1, 2, 4, 8 and 16 bits, palette at 1 to 8 bits, RGB, grey with alpha and
// RGBA at 8 and 16 bits. Pixels are delivered with 8-bit samples in the
// CImage layout (bottom row first): 16-bit samples keep their high byte
// (with a ProfileRowConverter installed on the thread, those with an ICC
// profile it can use are converted through it at 16 bits instead, and the
// profile is not passed on; interlaced and colour-keyed pictures aside),
// grey below 8 bits is scaled to 0-255, palette images become RGB, or RGBA
// when a tRNS chunk gives the palette alpha, and a tRNS colour key on grey or
// RGB adds an alpha channel that is 0 where the key matches and 255 elsewhere.
//
// The chunk walk: IHDR and IDAT are recognised in any letter case, IDAT
// chunks are joined in file order wherever they stand, PLTE and tRNS count
// only before the first IDAT, CRCs are not checked, nothing after IEND is
// read, and a length that runs past the end of the file is cut to it.
// Refused, with the reason recorded: no IHDR, an invalid or unknown IHDR
// field, a palette image without a usable PLTE, an image above the size
// bound, image data that is damaged, ends early or inflates to another size
// than the image needs, a row filter type above 4, a colour index beyond the
// palette.
//
// Metadata, from chunks before or after the image data alike (the whole
// chunk list is walked before any row is delivered): the ICC profile of the
// first iCCP chunk, and the Exif orientation of the first eXIf chunk or,
// without one, of the first tEXt, zTXt or iTXt chunk that holds ImageMagick's
// raw profile text ("Raw profile type exif" or "APP1"). Metadata chunks
// above 1 MiB are ignored, and compressed text that inflates to more than
// 4 MiB, or a damaged one, gives no orientation; the picture is read either way.


// Image data that inflates to at most this many bytes is joined and inflated
// whole with libdeflate, the fastest way. Larger data is inflated in pieces
// with zlib straight into the rows, so a large picture's inflated form is
// never held: the bytes delivered are the same either way.
inline constexpr std::uint64_t kPNGWholeInflateLimit = std::uint64_t{64} << 20;

LoadedImage LoadPNG(const std::string& path);
// Decodes a whole PNG file held in memory.
LoadedImage DecodePNG(const std::uint8_t* bytes, std::size_t size);
// The same with another limit than kPNGWholeInflateLimit: tests lower it so
// that small files take the way large ones do.
LoadedImage DecodePNG(const std::uint8_t* bytes, std::size_t size, std::uint64_t wholeInflateLimit);
// Streams the rows into `sink` top row first as they are unfiltered; an
// interlaced image, which needs every pass, comes whole, bottom row first.
// Below kPNGWholeInflateLimit the joined image data and its inflated form
// are held; above it a piece of each and two rows. False, with the reason,
// as LoadPNG refuses.
bool ReadPNGRows(const std::string& path, ImageRowSink& sink);

// Fills `header` from the first IHDR chunk. False for a file that cannot be
// opened, a wrong signature, and a file without a complete IHDR chunk before
// IEND or its end.
bool ReadPNGHeader(const std::string& path, PNGHeader& header);

// The header's width and height; -1 when ReadPNGHeader fails. They answer
// even for files the loader refuses.
int GetPNGWidth(const std::string& path);
int GetPNGHeight(const std::string& path);
// 8, 16, 24 or 32: the depth LoadPNG delivers. -1 when ReadPNGHeader fails
// or the header (or a palette image's PLTE chunk) is one LoadPNG refuses.
int GetPNGBitsPerPixel(const std::string& path);

// Undoes the row filters of a width x height image of 8-bit samples,
// `bytesPerPixel` bytes a pixel. `filtered` holds the rows top row first,
// each as its filter type byte and its width * bytesPerPixel filtered bytes.
// Returns the rows bottom row first, or null (Corrupt recorded) when a row's
// filter type is above 4.
std::unique_ptr<std::uint8_t[]> UnfilterPNGRows(std::uint32_t width, std::uint32_t height,
                                                std::uint32_t bytesPerPixel, const std::uint8_t* filtered);
