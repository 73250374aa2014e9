#pragma once

#include <cstdint>

#include "image/Filter.h"

// Scales an image to an exact size in two stages. First a power-of-two
// pre-pass per axis: repeated 2:1 box halving (integer means, truncated; an
// odd last column or row is dropped) or pixel doubling, until the image is
// within about a factor of two of the target. Then Catmull-Rom bicubic
// interpolation (a = -0.5) to the exact size, computed in double precision,
// with samples outside the image counted as 0, each result rounded to float,
// clamped to 0..255 and truncated.
class CFilterResize : public CFilter {
public:
    // A new width x height image with the source's channels; the source is
    // not changed. Same size in and out gives a copy. A source without pixels
    // (no buffer, zero width or height) gives a zero-filled image of the
    // target size; a zero target gives an image of that size without pixels.
    // Only 1 to 4 one-byte samples per pixel are supported: any other source
    // gives an empty image (no buffer, no size).
    CImage Resize(const CImage& source, std::uint32_t width, std::uint32_t height) const;

    // The pre-pass for one axis: how many halvings (positive) or doublings
    // (negative) take sourceSize toward targetSize. Zero when the ratio
    // target / source lies within 0.5 to 2.0 inclusive, or when sourceSize is 0.
    // The pre-pass stops short of the target: 1000 to 100 halves three times
    // (500, 250, 125), 100 to 250 doubles once (200).
    static int PrePassCount(std::uint32_t sourceSize, std::uint32_t targetSize);
};
