#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// ImageMagick keeps a PNG's Exif, IPTC or XMP profile as a text chunk whose
// keyword is "Raw profile type NAME" and whose text is a newline, NAME, a
// newline, the profile's length in decimal (led by spaces), a newline, and
// the profile's bytes as hexadecimal digits broken into lines.

// True for the keywords of such a text chunk that hold Exif: "Raw profile
// type exif" and "Raw profile type APP1", the older name, in any case.
bool IsRawExifProfileKeyword(std::string_view keyword);

// The bytes of the raw profile `text`; empty when it is not of that form,
// declares more than `maxBytes`, or holds fewer digits than it declares.
// Whitespace between the digits is skipped; anything after the declared
// bytes is ignored.
std::vector<std::uint8_t> DecodeRawProfileText(std::string_view text, std::size_t maxBytes);
