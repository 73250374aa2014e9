#pragma once

#include <cstdint>

#include "image/Filter.h"

// Sharpens an image through CFilter::Apply with a cross-shaped kernel.
class CFilterSharpen : public CFilter {
public:
    // A square kernel of `size` (an even size grows by one): `centre` in the
    // middle, weight * (1 - d / (n - 1)) at distance d along the centre row
    // and column, 0 elsewhere. Size 1 (or 0) gives the single `centre`.
    // GetKernel(3, -1, 3) is (0, -0.5, 0), (-0.5, 3, -0.5), (0, -0.5, 0).
    static CMatrix GetKernel(std::uint32_t size, float weight, float centre);
};
