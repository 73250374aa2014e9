#pragma once

#include <cstdint>
#include <span>
#include <string>

// `digest` as lower-case hex digits, two per byte, as digests are written.
std::string DigestHex(std::span<const std::uint8_t> digest);
