#pragma once

#include <optional>
#include <string>
#include <string_view>

// SHA-256 of `bytes` (nettle), as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

// SHA-256 of the whole file `path`, read in pieces; nullopt when it cannot
// be read.
std::optional<std::string> Sha256OfFile(const std::string& path);
