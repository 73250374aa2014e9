/*
 * Resizes sRGB pictures in linear light, fed one row at a time. RowDone takes the row in input_ to
 * linear values with colour multiplied by alpha and sends it through the halving levels; what
 * leaves the last level is filtered across into filtered_. TakeResult then filters down the
 * columns, divides alpha out again and converts back to sRGB, so it must wait until every row is
 * in. Resize drives these steps for a whole image.
 */
#include "image/LinearResampler.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "image/LinearLight.h"
#include "image/PixelLoops.h"
#include "image/UninitialisedImage.h"
#include "image/UnresizableSource.h"

namespace {

constexpr std::uint32_t kOpaque = 65535;
// Half of one in the weights' fixed point: added before the right shift, it makes the shift round
// to nearest instead of down.
constexpr std::int64_t kHalfWeight = std::int64_t{1} << (LanczosAxis::kWeightBits - 1);

// Which sample of a pixel of `channels` is alpha, or `channels` when none is.
std::uint32_t AlphaIndex(std::uint32_t channels) { return channels == 2 || channels == 4 ? channels - 1 : channels; }

// A sample of `Sample`'s full range (255 or 65535 for white) as a 16-bit value.
template <class Sample>
inline std::uint32_t WideSample(Sample sample)
{
    // 255 * 257 is exactly 65535, so opaque stays opaque.
    if constexpr (sizeof(Sample) == 1)
        return sample * 257u;
    else
        return sample;
}

// One pixel of sRGB samples (one or two bytes each, `table` indexed by
// them) to linear light, colour premultiplied by alpha.
template <std::size_t C, class Sample>
inline void PixelToLinear(const Sample* __restrict in, std::uint16_t* __restrict out,
                          const std::uint16_t* __restrict table)
{
    if constexpr (C == 1 || C == 3) {
        ForEachIndex<C>([&](auto c) { out[c] = table[in[c]]; });
    } else {
        const std::uint32_t alpha = WideSample(in[C - 1]);
        out[C - 1] = static_cast<std::uint16_t>(alpha);
        // Multiplying by full alpha and dividing again would give the same value, so opaque pixels
        // skip it.
        if (alpha == kOpaque) {
            ForEachIndex<C - 1>([&](auto c) { out[c] = table[in[c]]; });
            return;
        }
        // The largest case, 65535 * 65535 + 32767 = 4294868992, still fits in 32 unsigned bits.
        ForEachIndex<C - 1>([&](auto c) {
            out[c] = static_cast<std::uint16_t>((table[in[c]] * alpha + kOpaque / 2) / kOpaque);
        });
    }
}

// One row of sRGB samples to linear light, colour premultiplied by alpha.
template <std::size_t C, class Sample>
void RowToLinear(const Sample* __restrict in, std::uint16_t* __restrict out, std::size_t width)
{
    const std::uint16_t* table = sizeof(Sample) == 1 ? SrgbToLinearTable() : WideSrgbToLinearTable();
    for (std::size_t x = 0; x < width; ++x)
        PixelToLinear<C>(in + x * C, out + x * C, table);
}

// Sums each pixel pair of `row` across (a lone last pixel, or every pixel
// when the width stays, counts twice), so that the means of two such rows
// are (sums + sums' + 2) / 4, the rounded 2 x 2 box means: store(i, sum)
// takes the sum of sample i of the row's pairs.
template <std::size_t C, class Store>
inline void SumAcross(const std::uint16_t* __restrict row, std::size_t inWidth, bool halveWidth, Store&& store)
{
    if (!halveWidth) {
        // Doubled to match the scale of a pair's sum, so the same mean functions serve both cases.
        for (std::size_t i = 0; i < inWidth * C; ++i)
            store(i, 2u * row[i]);
        return;
    }
    const std::size_t pairs = inWidth / 2;
    for (std::size_t x = 0; x < pairs; ++x) {
        const std::uint16_t* in = row + 2 * x * C;
        ForEachIndex<C>([&](auto c) { store(x * C + c, unsigned{in[c]} + in[C + c]); });
    }
    // Width 5 gives 3 outputs: pixels 0 and 1, 2 and 3, and 4 with itself. CHalvingCascade would
    // drop that last pixel instead.
    if (inWidth % 2 == 1)
        ForEachIndex<C>([&](auto c) { store(pairs * C + c, 2u * row[2 * pairs * C + c]); });
}

// SumAcross of a row of sRGB samples, halving the width, taken to linear
// light on the way.
template <std::size_t C, class Store>
inline void SumAcrossToLinear(const std::uint8_t* __restrict row, std::size_t inWidth, Store&& store)
{
    const std::uint16_t* __restrict table = SrgbToLinearTable();
    const std::size_t pairs = inWidth / 2;
    for (std::size_t x = 0; x < pairs; ++x) {
        const std::uint8_t* in = row + 2 * x * C;
        std::uint32_t sums[C];
        // Without alpha, or with two opaque pixels, the samples go through
        // the table alone.
        constexpr std::size_t colours = C == 2 || C == 4 ? C - 1 : C;
        // The AND of two bytes is 255 only when both are 255. Any other pair must be premultiplied
        // pixel by pixel before summing, or the colour of transparent pixels would bleed into the
        // mean.
        if (colours == C || (in[C - 1] & in[2 * C - 1]) == 255) {
            ForEachIndex<colours>([&](auto c) { sums[c] = unsigned{table[in[c]]} + table[in[C + c]]; });
            if constexpr (colours < C)
                sums[C - 1] = 2 * kOpaque;
        } else {
            std::uint16_t left[C];
            std::uint16_t right[C];
            PixelToLinear<C>(in, left, table);
            PixelToLinear<C>(in + C, right, table);
            ForEachIndex<C>([&](auto c) { sums[c] = unsigned{left[c]} + right[c]; });
        }
        ForEachIndex<C>([&](auto c) { store(x * C + c, sums[c]); });
    }
    if (inWidth % 2 == 1) {
        std::uint16_t last[C];
        PixelToLinear<C>(row + 2 * pairs * C, last, table);
        ForEachIndex<C>([&](auto c) { store(pairs * C + c, 2u * last[c]); });
    }
}

// The rounded box mean of one row's sums, or of two rows'.
inline std::uint16_t MeanOfOne(std::uint32_t sum) { return static_cast<std::uint16_t>((sum + 1) >> 1); }

// Each sum is at most 131070, so the largest case is 262142 >> 2 = 65535 and the mean fits 16
// bits.
inline std::uint16_t MeanOfTwo(std::uint32_t lower, std::uint32_t upper)
{
    return static_cast<std::uint16_t>((lower + upper + 2) >> 2);
}

// A filtered value back to a 16-bit linear value.
inline std::uint32_t ClampLinear(std::int64_t value, std::int64_t high)
{
    // The Lanczos kernel has negative lobes, so a filtered value can fall below 0 or overshoot the
    // top.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, high));
}

} // namespace

// Halves while at least a factor of two remains afterwards, and leaves a factor below four to the
// Lanczos filter unless the cap stops it. For 1000 to 100, 1000 >= 400 and 1000 >= 800 hold but
// 1000 >= 1600 does not: two halvings, down to 250. A zero target would satisfy the comparison
// forever, hence its own test, and the cap of 30 keeps the constructor's 1u << count in range.
int CLinearResampler::HalvingCount(std::uint32_t sourceSize, std::uint32_t targetSize)
{
    int count = 0;
    while (targetSize > 0 && count < 30 && std::uint64_t{sourceSize} >= (std::uint64_t{targetSize} << (count + 2)))
        ++count;
    return count;
}

CLinearResampler::CLinearResampler(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                   std::uint32_t targetWidth, std::uint32_t targetHeight, bool bottomUp,
                                   bool wideSamples)
    : channels_(channels),
      bottomUp_(bottomUp),
      wideSamples_(wideSamples),
      targetWidth_(targetWidth),
      targetHeight_(targetHeight)
{
    int halvingsX = HalvingCount(width, targetWidth);
    int halvingsY = HalvingCount(height, targetHeight);
    // The levels round odd sizes up, so the true size is kept as a fraction for the filter: width
    // 1001 halved twice is 251 pixels, but its extent is 250.25. Without it the picture would be
    // slightly stretched.
    const double extentX = static_cast<double>(width) / static_cast<double>(1u << halvingsX);
    const double extentY = static_cast<double>(height) / static_cast<double>(1u << halvingsY);
    // Two-byte elements, so that wide rows are read as what they are.
    input_.resize(wideSamples ? std::size_t{width} * channels : (std::size_t{width} * channels + 1) / 2);
    linear_.resize(std::size_t{width} * channels);
    // Both axes share a level while both have halvings left; after that only one flag is set. The
    // finished axis counts on below zero, which the > 0 tests ignore.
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
            // Sized after width shrinks, because a waiting row is held as sums already taken
            // across.
            level.waiting.resize(std::size_t{width} * channels);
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
    // Holds the picture at target width and halved height, since the filter down the columns needs
    // several rows at once.
    filtered_.resize(std::size_t{height} * targetWidth * channels);
}

void CLinearResampler::RowDone()
{
    // linear_ was sized for one input row, so its length gives the picture's width back.
    const std::size_t width = linear_.size() / channels_;
    // Two-byte elements may be read through a byte pointer; the reverse could break alignment and
    // aliasing rules.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(input_.data());
    // The first halving takes one-byte samples to linear light as it sums
    // them, the largest pass done without a trip through memory.
    if (!wideSamples_ && !levels_.empty() && levels_[0].halveWidth) {
        // This path feeds level 0 directly and leaves linear_ untouched. Wide samples, and
        // pictures whose first level keeps the width, take the longer way through RowToLinear.
        WithPixelBytes(channels_, [&](auto pixelBytes) {
            Halve<decltype(pixelBytes)::value>(
                0, [&](auto store) { SumAcrossToLinear<decltype(pixelBytes)::value>(bytes, width, store); });
        });
        return;
    }
    WithPixelBytes(channels_, [&](auto pixelBytes) {
        if (wideSamples_)
            RowToLinear<decltype(pixelBytes)::value>(input_.data(), linear_.data(), width);
        else
            RowToLinear<decltype(pixelBytes)::value>(bytes, linear_.data(), width);
    });
    Feed(0, linear_.data());
}

// Feed and Halve call each other, one level deeper each time, until a row has to wait for its
// partner or passes the last level.
void CLinearResampler::Feed(std::size_t index, const std::uint16_t* row)
{
    if (index == levels_.size()) {
        FilterAcross(row);
        return;
    }
    const Level& level = levels_[index];
    WithPixelBytes(channels_, [&](auto pixelBytes) {
        Halve<decltype(pixelBytes)::value>(index, [&](auto store) {
            SumAcross<decltype(pixelBytes)::value>(row, level.inWidth, level.halveWidth, store);
        });
    });
}

// Advances the level's row count, so it must run exactly once per row. With height 5 top down, the
// rows come out as Alone, Waits, Pairs, Waits, Pairs; bottom up, Alone is the last.
CLinearResampler::Turn CLinearResampler::NextTurn(Level& level)
{
    const std::uint32_t seen = level.rowsSeen++;
    // Buffer rows 2y and 2y + 1 pair up from the bottom, so with an odd
    // height the top row stands alone: it comes first top down, last bottom up.
    const std::uint32_t unpaired = level.halveHeight ? level.inHeight % 2 : 0;
    const bool alone = !level.halveHeight || (bottomUp_ ? seen >= level.inHeight - unpaired : seen < unpaired);
    if (alone)
        return Turn::Alone;
    const std::uint32_t paired = bottomUp_ ? seen : seen - unpaired;
    return paired % 2 == 0 ? Turn::Waits : Turn::Pairs;
}

// sumsAcross produces one row's sums and hands each to the store it is given, so the same pass can
// fill waiting or finish an output row, whichever the turn asks for.
template <std::size_t C, class SumsAcross>
void CLinearResampler::Halve(std::size_t index, SumsAcross&& sumsAcross)
{
    Level& level = levels_[index];
    std::uint16_t* __restrict output = level.output.data();
    switch (NextTurn(level)) {
    case Turn::Alone:
        sumsAcross([&](std::size_t i, std::uint32_t sum) { output[i] = MeanOfOne(sum); });
        break;
    case Turn::Waits: {
        std::uint32_t* __restrict waiting = level.waiting.data();
        // The sums are kept unrounded so that a 2 x 2 box is rounded once: samples 0 and 1 beside
        // 0 and 0 give (1 + 0 + 2) >> 2 = 0, where rounding each row first would give 1.
        sumsAcross([&](std::size_t i, std::uint32_t sum) { waiting[i] = sum; });
        return;
    }
    case Turn::Pairs: {
        // The box mean is symmetric: which row is the lower one does not matter.
        const std::uint32_t* __restrict waiting = level.waiting.data();
        sumsAcross([&](std::size_t i, std::uint32_t sum) { output[i] = MeanOfTwo(waiting[i], sum); });
        break;
    }
    }
    // Reached only with a finished output row, as a waiting row has returned above. The deeper
    // levels use their own buffers, so output stays intact while they read it.
    Feed(index + 1, output);
}

void CLinearResampler::FilterAcross(const std::uint16_t* row)
{
    // Rows beyond the halved height are ignored; they would land outside filtered_.
    if (rowsLeft_ == 0)
        return;
    // With 5 halved rows, the first to arrive goes to row 0 bottom up and to row 4 top down, so
    // filtered_ is always in buffer order.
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
            // Stored signed and unclamped, because values beyond the range may still be balanced
            // by neighbouring rows when the columns are filtered. Clamping here would lose that.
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
        // Every sum starts at the rounding half, so the shifts below need no addition of their
        // own.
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
            // Alpha is settled before the colours, because it is the upper bound for each of them.
            const std::uint32_t alpha =
                alphaIndex < channels_ ? ClampLinear(sums[p + alphaIndex] >> LanczosAxis::kWeightBits, kOpaque) : kOpaque;
            for (std::uint32_t c = 0; c < channels_; ++c) {
                if (c == alphaIndex) {
                    // Alpha is not gamma-encoded, so it is scaled down rather than looked up:
                    // 32768 gives 128.
                    out[p + c] = static_cast<std::uint8_t>((alpha * 255 + kOpaque / 2) / kOpaque);
                    continue;
                }
                // A premultiplied colour cannot exceed its alpha. The clamp restores that after
                // filtering, and so keeps the quotient below within 65535, the last index of the
                // table.
                const std::uint32_t premultiplied = ClampLinear(sums[p + c] >> LanczosAxis::kWeightBits, alpha);
                // With alpha 32768, a premultiplied 16384 gives (16384 * 65535 + 16384) / 32768 =
                // 32768. Alpha 0 has no colour to recover and would divide by zero, so it becomes
                // black.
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
    // When this yields an image, that image is the answer and no resampler is built.
    if (std::optional<CImage> unresizable = UnresizableSourceResult(source, width, height, true))
        return std::move(*unresizable);
    const std::uint32_t channels = source.GetChannels();
    const bool wide = source.GetBitsPerPixel() == channels * 16;
    // The loop starts at buffer row 0, the bottom of the picture, hence bottomUp is true.
    CLinearResampler resampler(source.GetWidth(), source.GetHeight(), channels, width, height, true, wide);
    const std::size_t rowBytes = std::size_t{source.GetWidth()} * source.GetBytesPerPixel();
    for (std::uint32_t y = 0; y < source.GetHeight(); ++y) {
        // The row is copied because RowDone reads from the resampler's own input buffer, not from
        // the source.
        std::memcpy(resampler.NextRow(), source.PixelAt(0, y), rowBytes);
        resampler.RowDone();
    }
    return resampler.TakeResult();
}
