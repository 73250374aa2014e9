#pragma once

#include <cstdint>

#include "image/Filter.h"

// Softens an image through CFilter::Apply with a diamond-shaped kernel.
class CFilterBlur : public CFilter {
public:
    // A square kernel of `size` (an even size grows by one): `centre` in the
    // middle, and weight * (1 - d / (n - 1)) at city-block distance d from it,
    // which reaches 0 at the corners. Size 1 (or 0) gives the single `centre`.
    // GetKernel(3, 0.25, 0.5) is (0, 0.125, 0), (0.125, 0.5, 0.125), (0, 0.125, 0).
    static CMatrix GetKernel(std::uint32_t size, float weight, float centre);
};
