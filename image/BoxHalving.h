#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/PixelLoops.h"

// One row of a 2:1 box pass, shared by the whole-image resampler and the
// row-by-row halving of pictures as they are decoded, so both give the same
// bytes. Means are integer and truncated.

// means[i] = (a[i] + a[i + C] + b[i] + b[i + C]) / 4 for i below length: the
// 2 x 2 box of every sample whose pixel starts a pair, and of the unused
// in-between ones, so that the loop runs over contiguous bytes.
template <std::size_t C, class Length>
void QuadMeans(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::uint8_t* __restrict means,
               Length length)
{
    for (std::size_t i = 0; i < length; ++i)
        means[i] = static_cast<std::uint8_t>((unsigned{a[i]} + a[i + C] + b[i] + b[i + C]) >> 2);
}

// means[i] = (a[i] + b[i]) / 2 for i below length.
template <class Length>
void PairMeans(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::uint8_t* __restrict means,
               Length length)
{
    for (std::size_t i = 0; i < length; ++i)
        means[i] = static_cast<std::uint8_t>((unsigned{a[i]} + b[i]) >> 1);
}

// out pixel x = means pixel 2x, for x below pixels.
template <std::size_t C>
void KeepEvenPixels(const std::uint8_t* __restrict means, std::uint8_t* __restrict out, std::size_t pixels)
{
    for (std::size_t x = 0; x < pixels; ++x)
        std::memcpy(out + x * C, means + 2 * x * C, C);
}

// Writes one output row of `width` pixels of C bytes: the box means of
// source rows `lower` and `upper` (when halving the height; `upper` is
// unused otherwise), pairing pixels when halving the width. `means` holds
// 2 * width * C - C bytes when halving the width.
template <std::size_t C>
void HalveRow(const std::uint8_t* lower, const std::uint8_t* upper, std::uint8_t* out, std::size_t width,
              bool halveWidth, bool halveHeight, std::uint8_t* means)
{
    const std::size_t rowBytes = width * C;
    const std::size_t pairBytes = 2 * rowBytes - C;
    if (halveWidth && halveHeight) {
        ForEachSpan(pairBytes, [&](std::size_t i, auto length) { QuadMeans<C>(lower + i, upper + i, means + i, length); });
        KeepEvenPixels<C>(means, out, width);
    } else if (halveWidth) {
        ForEachSpan(pairBytes, [&](std::size_t i, auto length) { PairMeans(lower + i, lower + C + i, means + i, length); });
        KeepEvenPixels<C>(means, out, width);
    } else {
        ForEachSpan(rowBytes, [&](std::size_t i, auto length) { PairMeans(lower + i, upper + i, out + i, length); });
    }
}
