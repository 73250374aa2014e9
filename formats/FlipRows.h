#pragma once

#include <cstdint>

// Reverses the row order of a packed buffer in place (bottom-up <-> top-down):
// row k trades places with row height - 1 - k; the middle row of an odd
// height stays. Depths that are not whole bytes per pixel, and null pixels,
// are left alone. Calling it twice restores the buffer.
void FlipRows(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel, std::uint8_t* pixels);
