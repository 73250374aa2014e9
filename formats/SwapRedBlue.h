#pragma once

#include <cstdint>

// Exchanges bytes 0 and 2 of every pixel of a 24- or 32-bit buffer in place
// (B, G, R <-> R, G, B). Any other depth, or null pixels, is left alone.
// Calling it twice restores the buffer.
void SwapRedBlue(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel, std::uint8_t* pixels);
