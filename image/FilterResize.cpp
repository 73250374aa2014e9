#include "image/FilterResize.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "image/BoxHalving.h"
#include "image/PixelLoops.h"
#include "image/SampleConversion.h"
#include "image/UninitialisedImage.h"
#include "image/UnresizableSource.h"

namespace {

// One box pass: halves the width, the height, or both.
template <std::size_t C>
CImage Halve(const CImage& source, bool halveWidth, bool halveHeight)
{
    const std::size_t sourceWidth = source.GetWidth();
    const std::uint32_t width = halveWidth ? source.GetWidth() >> 1 : source.GetWidth();
    const std::uint32_t height = halveHeight ? source.GetHeight() >> 1 : source.GetHeight();
    CImage result = UninitialisedImage(width, height, source.GetChannels());
    if (width == 0 || height == 0)
        return result;

    const std::size_t sourceRowBytes = sourceWidth * C;
    const std::size_t rowBytes = std::size_t{width} * C;
    // Means of pixel pairs for one row; only the even pixels are kept.
    std::vector<std::uint8_t> means(halveWidth ? 2 * rowBytes - C : 0);
    const std::uint8_t* in = source.GetData();
    std::uint8_t* out = result.GetData();
    for (std::uint32_t y = 0; y < height; ++y, out += rowBytes) {
        const std::uint8_t* lower = in + (halveHeight ? 2 * std::size_t{y} : y) * sourceRowBytes;
        HalveRow<C>(lower, lower + sourceRowBytes, out, width, halveWidth, halveHeight, means.data());
    }
    return result;
}

// One replication pass: doubles the width, the height, or both.
template <std::size_t C>
CImage Double(const CImage& source, bool doubleWidth, bool doubleHeight)
{
    const std::uint32_t width = doubleWidth ? source.GetWidth() * 2 : source.GetWidth();
    const std::uint32_t height = doubleHeight ? source.GetHeight() * 2 : source.GetHeight();
    CImage result = UninitialisedImage(width, height, source.GetChannels());
    const std::size_t sourceRowBytes = std::size_t{source.GetWidth()} * C;
    const std::size_t rowBytes = std::size_t{width} * C;
    const std::uint8_t* in = source.GetData();
    std::uint8_t* out = result.GetData();
    for (std::uint32_t y = 0; y < height; ++y, out += rowBytes) {
        if (doubleHeight && y % 2 == 1) {
            std::memcpy(out, out - rowBytes, rowBytes);
            continue;
        }
        const std::uint8_t* row = in + (doubleHeight ? y / 2 : y) * sourceRowBytes;
        if (!doubleWidth) {
            std::memcpy(out, row, rowBytes);
            continue;
        }
        for (std::uint32_t x = 0; x < width; ++x)
            std::memcpy(out + std::size_t{x} * C, row + std::size_t{x / 2} * C, C);
    }
    return result;
}

// Keys' cubic convolution with a = -0.5, in exactly this nesting.
inline double CatmullRom(double p0, double p1, double p2, double p3, double t)
{
    return 0.5 * (2.0 * p1 + t * ((p2 - p0) + t * ((2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) + t * (3.0 * p1 - p0 - 3.0 * p2 + p3))));
}

// CatmullRom of four samples. The polynomial's coefficients are small whole
// numbers, exact in int as in double, so forming them in int first gives the
// same bits with fewer floating-point operations.
inline double CatmullRomOfSamples(int p0, int p1, int p2, int p3, double t)
{
    const double slope = p2 - p0;
    const double curve = 2 * p0 - 5 * p1 + 4 * p2 - p3;
    const double cubic = 3 * p1 - p0 - 3 * p2 + p3;
    return 0.5 * (2 * p1 + t * (slope + t * (curve + t * cubic)));
}

// out[i] = the cubic through row0[i] .. row3[i] at t, as a sample.
template <class Length>
void InterpolateRows(const double* __restrict row0, const double* __restrict row1, const double* __restrict row2,
                     const double* __restrict row3, double t, std::uint8_t* __restrict out, Length length)
{
    for (std::size_t i = 0; i < length; ++i)
        out[i] = ClampFloatToSample(static_cast<float>(CatmullRom(row0[i], row1[i], row2[i], row3[i], t)));
}

// Where destination index i samples a source axis of `scale` source units per
// destination unit: the whole part and the fraction of (i + 0.5) * scale - 0.5.
struct SamplePosition {
    std::int64_t index;
    double fraction;
};

SamplePosition PositionOf(std::uint32_t i, double scale)
{
    const double position = (static_cast<double>(i) + 0.5) * scale - 0.5;
    const auto index = static_cast<std::int64_t>(position);
    return {index, position - static_cast<double>(index)};
}

// Bicubic interpolation to the exact size. Each source row is filtered
// horizontally once into a row of doubles and reused by every destination
// row that reads it; the per-column positions are computed once. Every value
// is computed as the per-pixel formula computes it, so the bytes are the same.
template <std::size_t C>
class BicubicInterpolation {
public:
    BicubicInterpolation(const CImage& image, std::uint32_t targetWidth, std::uint32_t targetHeight)
        : source(image), width(targetWidth), height(targetHeight), rowValueCount(std::size_t{targetWidth} * C)
    {
        const double scaleX = static_cast<double>(source.GetWidth()) / width;
        std::int64_t lowest = 0;
        std::int64_t highest = 0;
        columns.resize(width);
        for (std::uint32_t x = 0; x < width; ++x) {
            columns[x] = PositionOf(x, scaleX);
            lowest = std::min(lowest, columns[x].index);
            highest = std::max(highest, columns[x].index);
        }
        // Zero padding covers every tap from index - 1 to index + 2, so the
        // inner loop needs no bounds checks.
        padLeft = static_cast<std::size_t>(1 - lowest);
        const std::int64_t right = highest + 3 - static_cast<std::int64_t>(source.GetWidth());
        paddedRow.assign((padLeft + source.GetWidth() + static_cast<std::size_t>(std::max<std::int64_t>(right, 0))) * C, 0);
        for (CachedRow& cached : cache)
            cached.values.resize(rowValueCount);
    }

    CImage Run()
    {
        CImage result = UninitialisedImage(width, height, source.GetChannels());
        const double scaleY = static_cast<double>(source.GetHeight()) / height;
        std::uint8_t* out = result.GetData();
        for (std::uint32_t y = 0; y < height; ++y, out += rowValueCount) {
            const SamplePosition row = PositionOf(y, scaleY);
            std::array<const double*, 4> taps{};
            for (std::int64_t k = 0; k < 4; ++k)
                taps[k] = FilteredRow(row.index - 1 + k, row.index);
            ForEachSpan(rowValueCount, [&](std::size_t i, auto length) {
                InterpolateRows(taps[0] + i, taps[1] + i, taps[2] + i, taps[3] + i, row.fraction, out + i, length);
            });
        }
        return result;
    }

private:
    struct CachedRow {
        std::int64_t sourceRow = 0;
        bool filled = false;
        std::vector<double> values;
    };

    // The horizontal cubics of one source row (zeros outside the image), from
    // the cache when present. Rows baseRow - 1 to baseRow + 2, which the
    // current destination row reads, stay cached.
    const double* FilteredRow(std::int64_t sourceRow, std::int64_t baseRow)
    {
        CachedRow* spare = nullptr;
        for (CachedRow& cached : cache) {
            if (cached.filled && cached.sourceRow == sourceRow)
                return cached.values.data();
            if (!cached.filled || cached.sourceRow < baseRow - 1 || cached.sourceRow > baseRow + 2)
                spare = &cached;
        }
        FilterRow(sourceRow, spare->values.data());
        spare->sourceRow = sourceRow;
        spare->filled = true;
        return spare->values.data();
    }

    void FilterRow(std::int64_t sourceRow, double* __restrict values)
    {
        std::uint8_t* samples = paddedRow.data() + padLeft * C;
        const std::size_t sourceRowBytes = std::size_t{source.GetWidth()} * C;
        if (sourceRow >= 0 && sourceRow < static_cast<std::int64_t>(source.GetHeight()))
            std::memcpy(samples, source.GetData() + static_cast<std::size_t>(sourceRow) * sourceRowBytes, sourceRowBytes);
        else
            std::memset(samples, 0, sourceRowBytes);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = samples + (columns[x].index - 1) * static_cast<std::int64_t>(C);
            const double t = columns[x].fraction;
            for (std::size_t c = 0; c < C; ++c)
                values[x * C + c] = CatmullRomOfSamples(p[c], p[C + c], p[2 * C + c], p[3 * C + c], t);
        }
    }

    const CImage& source;
    const std::uint32_t width;
    const std::uint32_t height;
    const std::size_t rowValueCount;
    std::vector<SamplePosition> columns;
    std::size_t padLeft = 0;
    std::vector<std::uint8_t> paddedRow;
    std::array<CachedRow, 4> cache;
};

// The copy that leaves the text fields empty, as every resized image has them.
CImage PixelCopy(const CImage& source)
{
    CImage copy;
    copy.SetData(source.GetData(), source.GetWidth(), source.GetHeight(), source.GetChannels(), source.GetBitsPerPixel());
    return copy;
}

template <std::size_t C>
CImage ResizePixels(const CImage& source, std::uint32_t width, std::uint32_t height)
{
    // Positive: halvings still to do; negative: doublings still to do.
    int halvingsX = CFilterResize::PrePassCount(source.GetWidth(), width);
    int halvingsY = CFilterResize::PrePassCount(source.GetHeight(), height);
    const CImage* current = &source;
    CImage intermediate;
    while (halvingsX > 0 || halvingsY > 0) {
        intermediate = Halve<C>(*current, halvingsX > 0, halvingsY > 0);
        current = &intermediate;
        if (halvingsX > 0)
            --halvingsX;
        if (halvingsY > 0)
            --halvingsY;
    }
    while (halvingsX < 0 || halvingsY < 0) {
        intermediate = Double<C>(*current, halvingsX < 0, halvingsY < 0);
        current = &intermediate;
        if (halvingsX < 0)
            ++halvingsX;
        if (halvingsY < 0)
            ++halvingsY;
    }
    if (current->GetWidth() == width && current->GetHeight() == height)
        return current == &intermediate ? std::move(intermediate) : PixelCopy(source);
    return BicubicInterpolation<C>(*current, width, height).Run();
}

} // namespace

int CFilterResize::PrePassCount(std::uint32_t sourceSize, std::uint32_t targetSize)
{
    if (sourceSize == 0)
        return 0;
    const double ratio = static_cast<double>(targetSize) / static_cast<double>(sourceSize);
    int count = 0;
    if (ratio < 0.5 && sourceSize > targetSize) {
        for (std::uint32_t size = sourceSize >> 1; size > targetSize; size >>= 1)
            ++count;
    } else if (ratio > 2.0 && sourceSize < targetSize) {
        for (std::uint64_t size = std::uint64_t{sourceSize} * 2; size < targetSize; size *= 2)
            --count;
    }
    return count;
}

CImage CFilterResize::Resize(const CImage& source, std::uint32_t width, std::uint32_t height) const
{
    if (std::optional<CImage> unresizable = UnresizableSourceResult(source, width, height))
        return std::move(*unresizable);
    CImage result;
    WithPixelBytes(source.GetChannels(), [&](auto pixelBytes) {
        result = ResizePixels<decltype(pixelBytes)::value>(source, width, height);
    });
    return result;
}
