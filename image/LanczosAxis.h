#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The fixed-point weights that resample one axis with a Lanczos-3 kernel.
// The input's `extent` (its size in input pixels, which may end in a
// fraction when the last pixel stands for less than a whole one) maps onto
// the output's size, pixel centres to pixel centres. When reducing, the
// kernel widens by the factor, so it filters out what the output cannot
// hold; when enlarging it keeps unit support. Taps outside the input are
// left out and the others renormalised, so nothing comes in from beyond the
// edges. Every output's weights sum to exactly 1 << kWeightBits.
struct LanczosAxis {
    static constexpr int kWeightBits = 14;

    LanczosAxis(std::uint32_t inputSize, double extent, std::uint32_t outputSize);

    // Output i reads inputs first[i] to first[i] + counts[i] - 1 with
    // weights weights[i * stride] onward.
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> counts;
    std::vector<std::int32_t> weights;
    std::size_t stride = 0;
};
