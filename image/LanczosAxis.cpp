/*
 * Works out which input pixels contribute to each output pixel, and with what fixed-point weights.
 * The constructor places each output centre in input coordinates, samples the windowed sinc around
 * it, and rounds the normalised weights. Each output has a slot of stride weights, of which the
 * first counts[i] are used.
 */
#include "image/LanczosAxis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kLobes = 3.0;

double Sinc(double x)
{
    // The limit at zero, where the quotient would be 0 / 0.
    if (x == 0.0)
        return 1.0;
    const double angle = std::numbers::pi * x;
    return std::sin(angle) / angle;
}

double Lanczos3(double x)
{
    if (std::abs(x) >= kLobes)
        return 0.0;
    return Sinc(x) * Sinc(x / kLobes);
}

} // namespace

LanczosAxis::LanczosAxis(std::uint32_t inputSize, double extent, std::uint32_t outputSize)
{
    const double factor = extent / outputSize;
    const double widening = std::max(factor, 1.0);
    const double radius = kLobes * widening;
    // A window 2 * radius wide holds at most this many whole positions. A factor of 2 gives radius
    // 6 and stride 13.
    stride = static_cast<std::size_t>(std::ceil(2.0 * radius)) + 1;
    first.resize(outputSize);
    counts.resize(outputSize);
    weights.assign(stride * outputSize, 0);
    std::vector<double> exact(stride);
    const auto last = static_cast<std::int64_t>(inputSize) - 1;
    for (std::uint32_t i = 0; i < outputSize; ++i) {
        // Reducing 4 pixels to 2 puts output 0 at 0.5 * 2 - 0.5 = 0.5, midway between inputs 0 and
        // 1.
        const double centre = (i + 0.5) * factor - 0.5;
        const auto low = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(centre - radius)), 0);
        const auto high = std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(centre + radius)), last);
        // Far outside the input (never with a sane extent): the nearest input pixel.
        if (high < low) {
            const std::int64_t nearest = std::clamp<std::int64_t>(std::llround(centre), 0, last);
            first[i] = static_cast<std::uint32_t>(nearest);
            counts[i] = 1;
            weights[i * stride] = 1 << kWeightBits;
            continue;
        }
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(high - low + 1, static_cast<std::int64_t>(stride)));
        double sum = 0.0;
        for (std::size_t k = 0; k < count; ++k) {
            const auto index = low + static_cast<std::int64_t>(k);
            // A last pixel that stands for part of one counts for that part,
            // at the middle of what it covers.
            const double coverage = index == last ? std::clamp(extent - static_cast<double>(last), 0.0, 1.0) : 1.0;
            // With 5 inputs and extent 4.25, the last pixel covers 3.5 to 3.75: coverage 0.25,
            // position 4 - 0.375 = 3.625.
            const double position = static_cast<double>(index) + (coverage - 1.0) / 2.0;
            exact[k] = Lanczos3((position - centre) / widening) * coverage;
            sum += exact[k];
        }
        // Fixed point that sums to one exactly: the rounding remainder goes
        // to the largest weight, where it matters least.
        std::int32_t* out = weights.data() + i * stride;
        std::int32_t total = 0;
        std::size_t largest = 0;
        for (std::size_t k = 0; k < count; ++k) {
            out[k] = static_cast<std::int32_t>(std::lround(exact[k] / sum * (1 << kWeightBits)));
            total += out[k];
            if (out[k] > out[largest])
                largest = k;
        }
        // Three equal weights round to 5461 each, 16383 in all; the missing 1 goes to the first.
        out[largest] += (1 << kWeightBits) - total;
        first[i] = static_cast<std::uint32_t>(low);
        counts[i] = static_cast<std::uint32_t>(count);
    }
}
