#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Puts `profile` into the WebP file at `path` as its ICCP chunk, through
// libwebpmux, which also sets the extended header's flag. False, with the
// file left as it was, when the file cannot be read, remuxed or rewritten.
// (Exiv2 0.27 writes a WebP's profile under a wrong chunk name.)
bool EmbedWebPIccProfile(const std::string& path, const std::vector<std::uint8_t>& profile);
