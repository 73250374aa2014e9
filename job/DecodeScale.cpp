/*
 * Picks how far a decoder may shrink a picture while reading it, trying the strongest reduction
 * first and easing off until one fits.
 */
#include "job/DecodeScale.h"

std::uint32_t ChooseScaleDenominator(std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                                     std::uint32_t thumbnailWidth, std::uint32_t thumbnailHeight,
                                     std::uint32_t maxDenominator)
{
    // From 8, a 4000 x 3000 picture for a 320 x 240 thumbnail fails at 500 x 375 and passes at 4,
    // with 1000 x 750.
    for (std::uint32_t denominator = maxDenominator; denominator >= 2; denominator /= 2) {
        // The libraries round scaled sides up.
        const std::uint64_t width = (std::uint64_t{sourceWidth} + denominator - 1) / denominator;
        const std::uint64_t height = (std::uint64_t{sourceHeight} + denominator - 1) / denominator;
        if (width >= 2 * std::uint64_t{thumbnailWidth} && height >= 2 * std::uint64_t{thumbnailHeight})
            return denominator;
    }
    return 1;
}
