#pragma once

#include <cstdint>

// The strongest power-of-two reduction (up to maxDenominator; 1 for none)
// that still leaves a picture of sourceWidth x sourceHeight, read as
// ceil(side / denominator), at least twice the thumbnail's size on both
// axes, so the resampler has enough pixels to make a sharp thumbnail. JPEG's
// DCT scaling goes to 8, WebP's scaled decoding further.
std::uint32_t ChooseScaleDenominator(std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                                     std::uint32_t thumbnailWidth, std::uint32_t thumbnailHeight,
                                     std::uint32_t maxDenominator);
