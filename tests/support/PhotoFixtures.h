#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/Image.h"

// Files carrying an Exif orientation or an ICC profile, made from plain
// writer output by inserting the metadata where each format keeps it.

// A TIFF-structured Exif payload whose IFD0 holds one orientation entry
// (SHORT, count 1) with `value`, in either byte order.
std::vector<std::uint8_t> ExifPayload(std::uint16_t value, bool bigEndian);

// A TIFF-structured Exif payload whose IFD0 holds an orientation entry and
// the pointer to an Exif IFD, which holds DateTimeOriginal (ASCII, count 20)
// with `dateTime` (19 characters) and its NUL, in either byte order.
std::vector<std::uint8_t> ExifPayloadWithCaptureDate(std::uint16_t orientation, const std::string& dateTime,
                                                     bool bigEndian);

// `image` (grey or RGB) as a JPEG of quality 95 with an APP1 Exif segment
// holding `exif` and/or APP2 ICC_PROFILE segments holding `profile` (one or
// more pieces of at most `pieceSize` bytes). Empty parts are left out.
std::vector<std::uint8_t> TaggedJpeg(const CImage& image, const std::vector<std::uint8_t>& exif,
                                     const std::vector<std::uint8_t>& profile, std::size_t pieceSize = 60000);

// `image` as a PNG with an eXIf chunk and/or an iCCP chunk (the profile
// deflated) right after IHDR.
std::vector<std::uint8_t> TaggedPng(const CImage& image, const std::vector<std::uint8_t>& exif,
                                    const std::vector<std::uint8_t>& profile);

// `image` (RGB or RGBA) as an uncompressed TIFF written by libtiff with the
// Orientation tag `orientation` (left out when 0) and the ICC profile tag
// (left out when empty).
std::vector<std::uint8_t> TaggedTiff(const CImage& image, std::uint16_t orientation,
                                     const std::vector<std::uint8_t>& profile);

// The profile file of Debian's icc-profiles-free, by name
// ("compatibleWithAdobeRGB1998.icc").
std::vector<std::uint8_t> FreeIccProfile(const std::string& name);

// The displayed picture of `stored` under Exif `orientation`, built from the
// tag's own wording (which side stored row 0 and column 0 are shown on),
// independently of the pipeline's code.
CImage DisplayedFromStored(const CImage& stored, std::uint8_t orientation);
