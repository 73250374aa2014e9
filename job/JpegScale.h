#pragma once

#include <cstdint>

// The strongest DCT scaling (8, 4 or 2; 1 for none) that still leaves a
// JPEG of sourceWidth x sourceHeight at least twice the thumbnail's size on
// both axes, so the resampler has enough pixels to make a sharp thumbnail.
std::uint32_t ChooseJpegScaleDenominator(std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                                         std::uint32_t thumbnailWidth, std::uint32_t thumbnailHeight);
