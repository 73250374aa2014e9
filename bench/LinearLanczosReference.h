#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

// A plain floating-point Lanczos-3 resize in linear light: the yardstick the
// fidelity bench and the resampler's tests measure against. Straight from
// the formulas, with no tables, no box pre-reduction and no fixed point, so
// that it shares nothing with the resampler it checks.
//
// `pixels` are rows of `channels` sRGB samples of one byte or two (alpha
// last for 2 and 4 channels); the result holds the output's samples as sRGB values
// 0..255, unrounded.
namespace linear_lanczos_reference {

inline double ToLinear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

inline double ToSrgb(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

inline double Kernel(double x)
{
    if (x == 0.0)
        return 1.0;
    if (std::abs(x) >= 3.0)
        return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// out[i * stride] = the filtered values along one axis of `size` samples
// spaced `stride` apart, reduced or enlarged to `target`.
inline std::vector<double> ResampleAxis(const std::vector<double>& in, std::size_t size, std::size_t count,
                                        std::size_t target)
{
    // `in` holds `count` lines of `size` values each, line after line.
    std::vector<double> out(count * target);
    const double factor = static_cast<double>(size) / static_cast<double>(target);
    const double scale = std::max(factor, 1.0);
    for (std::size_t i = 0; i < target; ++i) {
        const double centre = (static_cast<double>(i) + 0.5) * factor - 0.5;
        const auto low = static_cast<long>(std::floor(centre - 3.0 * scale));
        const auto high = static_cast<long>(std::ceil(centre + 3.0 * scale));
        std::vector<std::pair<std::size_t, double>> taps;
        double total = 0.0;
        for (long j = std::max(low, 0L); j <= std::min(high, static_cast<long>(size) - 1); ++j) {
            const double weight = Kernel((static_cast<double>(j) - centre) / scale);
            if (weight != 0.0) {
                taps.emplace_back(static_cast<std::size_t>(j), weight);
                total += weight;
            }
        }
        for (std::size_t line = 0; line < count; ++line) {
            double sum = 0.0;
            for (const auto& [j, weight] : taps)
                sum += in[line * size + j] * weight;
            out[line * target + i] = sum / total;
        }
    }
    return out;
}

template <class Sample>
std::vector<double> Resize(const Sample* pixels, std::size_t width, std::size_t height,
                                  std::size_t channels, std::size_t targetWidth, std::size_t targetHeight)
{
    const bool hasAlpha = channels == 2 || channels == 4;
    const double white = std::numeric_limits<Sample>::max();
    std::vector<double> result(targetWidth * targetHeight * channels);
    // One plane at a time: colour premultiplied by alpha, alpha as is.
    std::vector<double> alphaPlane;
    for (std::size_t pass = 0; pass < channels; ++pass) {
        // Alpha first, so the colour planes can be divided by it.
        const std::size_t c = hasAlpha ? (pass + channels - 1) % channels : pass;
        const bool isAlpha = hasAlpha && c == channels - 1;
        std::vector<double> plane(width * height);
        for (std::size_t p = 0; p < width * height; ++p) {
            const double alpha = hasAlpha ? pixels[p * channels + channels - 1] / white : 1.0;
            const double value = pixels[p * channels + c] / white;
            plane[p] = isAlpha ? value : ToLinear(value) * alpha;
        }
        // Across, then down (transposing so each axis is a run of lines).
        std::vector<double> across = ResampleAxis(plane, width, height, targetWidth);
        std::vector<double> transposed(across.size());
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < targetWidth; ++x)
                transposed[x * height + y] = across[y * targetWidth + x];
        const std::vector<double> down = ResampleAxis(transposed, height, targetWidth, targetHeight);
        std::vector<double> filtered(targetWidth * targetHeight);
        for (std::size_t x = 0; x < targetWidth; ++x)
            for (std::size_t y = 0; y < targetHeight; ++y)
                filtered[y * targetWidth + x] = down[x * targetHeight + y];
        if (isAlpha)
            alphaPlane = filtered;
        for (std::size_t p = 0; p < targetWidth * targetHeight; ++p) {
            double value = filtered[p];
            if (isAlpha) {
                result[p * channels + c] = std::clamp(value, 0.0, 1.0) * 255.0;
                continue;
            }
            if (hasAlpha) {
                const double alpha = std::clamp(alphaPlane[p], 0.0, 1.0);
                value = alpha > 0.0 ? std::min(std::max(value, 0.0), alpha) / alpha : 0.0;
            }
            result[p * channels + c] = ToSrgb(value) * 255.0;
        }
    }
    return result;
}

} // namespace linear_lanczos_reference
