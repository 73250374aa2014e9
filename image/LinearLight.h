#pragma once

#include <cstdint>

// sRGB samples to linear light and back, through tables. Linear values are
// 16-bit (0 to 65535 for black to white); the way back rounds to the
// nearest sRGB level, so every level survives the round trip.

// The 256 linear values, indexed by sRGB level.
const std::uint16_t* SrgbToLinearTable();
// The 65536 linear values, indexed by 16-bit sRGB sample (0 to 65535 for
// black to white), for deep sources.
const std::uint16_t* WideSrgbToLinearTable();
// The 65536 nearest sRGB levels, indexed by linear value.
const std::uint8_t* LinearToSrgbTable();
