#include "image/LinearResampler.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "image/LinearLight.h"
#include "image/PixelLoops.h"
#include "image/UninitialisedImage.h"

namespace {

constexpr std::uint32_t kOpaque = 65535;
constexpr std::int64_t kHalfWeight = std::int64_t{1} << (LanczosAxis::kWeightBits - 1);

// Which sample of a pixel of `channels` is alpha, or `channels` when none is.
std::uint32_t AlphaIndex(std::uint32_t channels) { return channels == 2 || channels == 4 ? channels - 1 : channels; }

// One row of sRGB samples to linear light, colour premultiplied by alpha.
template <std::size_t C>
void RowToLinear(const std::uint8_t* __restrict in, std::uint16_t* __restrict out, std::size_t width)
{
    const std::uint16_t* table = SrgbToLinearTable();
    if constexpr (C == 1 || C == 3) {
        for (std::size_t i = 0; i < width * C; ++i)
            out[i] = table[in[i]];
    } else {
        for (std::size_t x = 0; x < width; ++x, in += C, out += C) {
            const std::uint8_t alpha = in[C - 1];
            out[C - 1] = static_cast<std::uint16_t>(alpha * 257u);
            for (std::size_t c = 0; c + 1 < C; ++c) {
                const std::uint32_t linear = table[in[c]];
                out[c] = static_cast<std::uint16_t>(alpha == 255 ? linear : (linear * alpha * 257u + kOpaque / 2) / kOpaque);
            }
        }
    }
}

// out = the 2:1 box means of rows `lower` and `upper` (upper may be null: a
// row without a partner), across too when `halveWidth`; an odd last pixel
// is a mean of its own column.
template <std::size_t C>
void HalveLinearRow(const std::uint16_t* __restrict lower, const std::uint16_t* __restrict upper,
                    std::uint16_t* __restrict out, std::size_t inWidth, bool halveWidth)
{
    if (!halveWidth) {
        if (!upper) {
            std::memcpy(out, lower, inWidth * C * sizeof(std::uint16_t));
            return;
        }
        for (std::size_t i = 0; i < inWidth * C; ++i)
            out[i] = static_cast<std::uint16_t>((unsigned{lower[i]} + upper[i] + 1) >> 1);
        return;
    }
    const std::size_t pairs = inWidth / 2;
    if (upper) {
        for (std::size_t x = 0; x < pairs; ++x)
            for (std::size_t c = 0; c < C; ++c) {
                const std::size_t i = 2 * x * C + c;
                out[x * C + c] = static_cast<std::uint16_t>(
                    (unsigned{lower[i]} + lower[i + C] + upper[i] + upper[i + C] + 2) >> 2);
            }
        if (inWidth % 2 == 1)
            for (std::size_t c = 0; c < C; ++c) {
                const std::size_t i = 2 * pairs * C + c;
                out[pairs * C + c] = static_cast<std::uint16_t>((unsigned{lower[i]} + upper[i] + 1) >> 1);
            }
        return;
    }
    for (std::size_t x = 0; x < pairs; ++x)
        for (std::size_t c = 0; c < C; ++c) {
            const std::size_t i = 2 * x * C + c;
            out[x * C + c] = static_cast<std::uint16_t>((unsigned{lower[i]} + lower[i + C] + 1) >> 1);
        }
    if (inWidth % 2 == 1)
        std::memcpy(out + pairs * C, lower + 2 * pairs * C, C * sizeof(std::uint16_t));
}

// A filtered value back to a 16-bit linear value.
inline std::uint32_t ClampLinear(std::int64_t value, std::int64_t high)
{
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, high));
}

} // namespace

int CLinearResampler::HalvingCount(std::uint32_t sourceSize, std::uint32_t targetSize)
{
    int count = 0;
    while (targetSize > 0 && count < 30 && std::uint64_t{sourceSize} >= (std::uint64_t{targetSize} << (count + 2)))
        ++count;
    return count;
}

CLinearResampler::CLinearResampler(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                   std::uint32_t targetWidth, std::uint32_t targetHeight, bool bottomUp)
    : channels_(channels), bottomUp_(bottomUp), targetWidth_(targetWidth), targetHeight_(targetHeight)
{
    int halvingsX = HalvingCount(width, targetWidth);
    int halvingsY = HalvingCount(height, targetHeight);
    const double extentX = static_cast<double>(width) / static_cast<double>(1u << halvingsX);
    const double extentY = static_cast<double>(height) / static_cast<double>(1u << halvingsY);
    input_.resize(std::size_t{width} * channels);
    linear_.resize(input_.size());
    while (halvingsX > 0 || halvingsY > 0) {
        Level level;
        level.inWidth = width;
        level.inHeight = height;
        level.halveWidth = halvingsX > 0;
        level.halveHeight = halvingsY > 0;
        if (level.halveWidth)
            width = (width + 1) / 2;
        if (level.halveHeight) {
            height = (height + 1) / 2;
            level.waiting.resize(std::size_t{level.inWidth} * channels);
        }
        level.output.resize(std::size_t{width} * channels);
        levels_.push_back(std::move(level));
        --halvingsX;
        --halvingsY;
    }
    halvedWidth_ = width;
    halvedHeight_ = height;
    rowsLeft_ = height;
    across_.emplace(width, extentX, targetWidth);
    down_.emplace(height, extentY, targetHeight);
    filtered_.resize(std::size_t{height} * targetWidth * channels);
}

void CLinearResampler::RowDone()
{
    WithPixelBytes(channels_, [&](auto pixelBytes) {
        RowToLinear<decltype(pixelBytes)::value>(input_.data(), linear_.data(), input_.size() / channels_);
    });
    Feed(0, linear_.data());
}

void CLinearResampler::Feed(std::size_t index, const std::uint16_t* row)
{
    if (index == levels_.size()) {
        FilterAcross(row);
        return;
    }
    Level& level = levels_[index];
    const std::uint32_t seen = level.rowsSeen++;
    if (!level.halveHeight) {
        HalveInto(level, row, nullptr);
        Feed(index + 1, level.output.data());
        return;
    }
    // Buffer rows 2y and 2y + 1 pair up from the bottom, so with an odd
    // height the top row stands alone: it comes first top down, last bottom up.
    const std::uint32_t unpaired = level.inHeight % 2;
    if (bottomUp_ ? seen >= level.inHeight - unpaired : seen < unpaired) {
        HalveInto(level, row, nullptr);
        Feed(index + 1, level.output.data());
        return;
    }
    const std::uint32_t paired = bottomUp_ ? seen : seen - unpaired;
    if (paired % 2 == 0) {
        std::memcpy(level.waiting.data(), row, level.waiting.size() * sizeof(std::uint16_t));
        return;
    }
    // The box mean is symmetric: which row is the lower one does not matter.
    HalveInto(level, level.waiting.data(), row);
    Feed(index + 1, level.output.data());
}

void CLinearResampler::HalveInto(Level& level, const std::uint16_t* lower, const std::uint16_t* upper)
{
    std::uint16_t* out = level.output.data();
    WithPixelBytes(channels_, [&](auto pixelBytes) {
        HalveLinearRow<decltype(pixelBytes)::value>(lower, upper, out, level.inWidth, level.halveWidth);
    });
}

void CLinearResampler::FilterAcross(const std::uint16_t* row)
{
    if (rowsLeft_ == 0)
        return;
    const std::uint32_t bufferRow = bottomUp_ ? halvedHeight_ - rowsLeft_ : rowsLeft_ - 1;
    --rowsLeft_;
    const std::size_t rowSamples = std::size_t{targetWidth_} * channels_;
    std::int32_t* out = filtered_.data() + bufferRow * rowSamples;
    const LanczosAxis& axis = *across_;
    for (std::uint32_t x = 0; x < targetWidth_; ++x) {
        const std::int32_t* weights = axis.weights.data() + x * axis.stride;
        const std::uint16_t* in = row + std::size_t{axis.first[x]} * channels_;
        for (std::uint32_t c = 0; c < channels_; ++c) {
            std::int64_t sum = 0;
            for (std::uint32_t k = 0; k < axis.counts[x]; ++k)
                sum += std::int64_t{weights[k]} * in[k * channels_ + c];
            out[x * channels_ + c] = static_cast<std::int32_t>((sum + kHalfWeight) >> LanczosAxis::kWeightBits);
        }
    }
}

CImage CLinearResampler::TakeResult()
{
    CImage result = UninitialisedImage(targetWidth_, targetHeight_, channels_);
    const std::size_t rowSamples = std::size_t{targetWidth_} * channels_;
    const std::uint8_t* toSrgb = LinearToSrgbTable();
    const std::uint32_t alphaIndex = AlphaIndex(channels_);
    const LanczosAxis& axis = *down_;
    std::vector<std::int64_t> sums(rowSamples);
    for (std::uint32_t y = 0; y < targetHeight_; ++y) {
        std::fill(sums.begin(), sums.end(), kHalfWeight);
        const std::int32_t* weights = axis.weights.data() + y * axis.stride;
        for (std::uint32_t k = 0; k < axis.counts[y]; ++k) {
            const std::int32_t* in = filtered_.data() + (std::size_t{axis.first[y]} + k) * rowSamples;
            const std::int64_t weight = weights[k];
            for (std::size_t i = 0; i < rowSamples; ++i)
                sums[i] += weight * in[i];
        }
        std::uint8_t* out = result.PixelAt(0, y);
        for (std::size_t p = 0; p < rowSamples; p += channels_) {
            const std::uint32_t alpha =
                alphaIndex < channels_ ? ClampLinear(sums[p + alphaIndex] >> LanczosAxis::kWeightBits, kOpaque) : kOpaque;
            for (std::uint32_t c = 0; c < channels_; ++c) {
                if (c == alphaIndex) {
                    out[p + c] = static_cast<std::uint8_t>((alpha * 255 + kOpaque / 2) / kOpaque);
                    continue;
                }
                const std::uint32_t premultiplied = ClampLinear(sums[p + c] >> LanczosAxis::kWeightBits, alpha);
                const std::uint32_t linear =
                    alpha == kOpaque ? premultiplied
                    : alpha == 0     ? 0
                                     : (premultiplied * kOpaque + alpha / 2) / alpha;
                out[p + c] = toSrgb[linear];
            }
        }
    }
    return result;
}

CImage CLinearResampler::Resize(const CImage& source, std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t channels = source.GetChannels();
    CImage result;
    if (channels < 1 || channels > 4 || source.GetBitsPerPixel() != channels * 8)
        return result;
    if (width == 0 || height == 0 || !source.GetData() || source.GetWidth() == 0 || source.GetHeight() == 0) {
        result.Allocate(width, height, channels);
        return result;
    }
    CLinearResampler resampler(source.GetWidth(), source.GetHeight(), channels, width, height, true);
    const std::size_t rowBytes = std::size_t{source.GetWidth()} * channels;
    for (std::uint32_t y = 0; y < source.GetHeight(); ++y) {
        std::memcpy(resampler.NextRow(), source.PixelAt(0, y), rowBytes);
        resampler.RowDone();
    }
    return resampler.TakeResult();
}
