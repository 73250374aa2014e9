#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The orientation (tag 0x0112 of IFD0) of a TIFF-structured Exif payload:
// the bytes after JPEG's "Exif\0\0" prefix, or a PNG eXIf chunk's data.
// Both byte orders ("II" and "MM"). Returns 1-8; 1 when the payload is
// damaged, the tag is absent or its value is out of range. Reads only
// inside [data, data + size).
std::uint8_t ReadExifOrientation(const std::uint8_t* data, std::size_t size);

// The same for a payload that may start with JPEG's "Exif\0\0" prefix, as
// some writers store it in PNG eXIf and WebP EXIF chunks and ImageMagick in
// its raw profile text.
std::uint8_t ReadPrefixedExifOrientation(const std::uint8_t* data, std::size_t size);

// When the picture was taken: Exif DateTimeOriginal (tag 0x9003 of the Exif
// IFD) as stored, "YYYY:MM:DD HH:MM:SS", of a payload that may start with
// JPEG's "Exif\0\0" prefix. Empty when the tag is absent, damaged, or holds
// the blank or all-zero value of a camera whose clock was never set.
std::string ReadPrefixedExifCaptureDate(const std::uint8_t* data, std::size_t size);
