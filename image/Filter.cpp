/*
 * Correlates images with small kernels and builds the distance-based kernels that filters use.
 * Apply checks the format, allocates a separate result and picks the Correlate instance for the
 * pixel size. Correlate lists the kernel's non-zero taps once, then for each output row adds every
 * tap into a row of float sums, and converts the sums to bytes only when the row is complete.
 * DistanceKernel is independent of that path and only fills a matrix.
 */
#include "image/Filter.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "image/PixelLoops.h"
#include "image/SampleConversion.h"

namespace {

// One non-zero kernel element. Zero elements are left out: adding a zero
// product never changes the float sum, which starts at +0.
struct KernelTap {
    std::uint32_t row;
    std::uint32_t col;
    // The kernel's float, widened once here so that the products are formed in double.
    double weight;
};

// Taps keep row-major order. Each partial sum is rounded to float, so another order could change
// the low bits of the result.
std::vector<KernelTap> NonZeroTaps(const CMatrix& kernel)
{
    std::vector<KernelTap> taps;
    for (std::uint32_t row = 0; row < kernel.GetRows(); ++row)
        for (std::uint32_t col = 0; col < kernel.GetCols(); ++col)
            if (const float weight = kernel.Get(row, col); weight != 0.0f)
                taps.push_back({row, col, weight});
    return taps;
}

// sums[i] += weight * samples[i], each addition done in double and the sum
// stored back as a float.
template <class Length>
void AccumulateTap(float* __restrict sums, const std::uint8_t* __restrict samples, double weight, Length length)
{
    for (std::size_t i = 0; i < length; ++i)
        sums[i] = static_cast<float>(static_cast<double>(sums[i]) + weight * samples[i]);
}

template <class Length>
void StoreSamples(const float* __restrict sums, std::uint8_t* __restrict out, Length length)
{
    for (std::size_t i = 0; i < length; ++i)
        out[i] = ClampFloatToSample(sums[i]);
}

// Each output row is summed tap by tap, in kernel order, into a row of floats.
// Where no tap of a pixel needs clamping, tap (row, col) reads the source row
// shifted by (col - halfCols) pixels, a contiguous run of bytes; only the few
// border pixels clamp their columns one by one.
template <std::size_t Channels>
void Correlate(const CImage& source, const CMatrix& kernel, CImage& result)
{
    const std::int64_t width = source.GetWidth();
    const std::int64_t height = source.GetHeight();
    // Kernel sides must be at least 1, or the unsigned subtraction would wrap; Apply returns early
    // for an empty kernel. An even side of 4 gives 1, so its taps reach from -1 to +2.
    const std::int64_t halfRows = (kernel.GetRows() - 1) / 2;
    const std::int64_t halfCols = (kernel.GetCols() - 1) / 2;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * Channels;
    const std::uint8_t* pixels = source.GetData();
    const std::vector<KernelTap> taps = NonZeroTaps(kernel);

    // Pixels from interiorBegin up to interiorEnd read no column outside the image.
    const std::int64_t interiorBegin = std::min(halfCols, width);
    // For width 10 and 5 columns the interior is 2 up to 8. For width 3 and 9 columns both ends
    // become 3: the interior is empty and the border loops handle each pixel once.
    const std::int64_t interiorEnd = std::max(interiorBegin, width - (static_cast<std::int64_t>(kernel.GetCols()) - 1 - halfCols));
    const std::size_t interiorOffset = static_cast<std::size_t>(interiorBegin) * Channels;
    const std::size_t interiorBytes = static_cast<std::size_t>(interiorEnd - interiorBegin) * Channels;

    std::vector<const std::uint8_t*> kernelRows(kernel.GetRows());
    std::vector<float> rowSums(rowBytes);
    float* sums = rowSums.data();
    std::uint8_t* out = result.GetData();
    for (std::int64_t y = 0; y < height; ++y, out += rowBytes) {
        for (std::size_t row = 0; row < kernelRows.size(); ++row) {
            // Clamping the rows here leaves only columns to clamp later. For y = 0 and a 3-row
            // kernel the source rows are 0, 0, 1.
            const std::int64_t sourceRow = std::clamp<std::int64_t>(y - halfRows + static_cast<std::int64_t>(row), 0, height - 1);
            kernelRows[row] = pixels + static_cast<std::size_t>(sourceRow) * rowBytes;
        }
        std::fill(rowSums.begin(), rowSums.end(), 0.0f);
        for (const KernelTap& tap : taps) {
            const std::uint8_t* shifted = kernelRows[tap.row] + (interiorBegin + tap.col - halfCols) * static_cast<std::int64_t>(Channels);
            ForEachSpan(interiorBytes, [&](std::size_t i, auto length) {
                AccumulateTap(sums + interiorOffset + i, shifted + i, tap.weight, length);
            });
        }
        // Adds the taps in the same order and with the same arithmetic as the interior, so no seam
        // appears where the two meet.
        auto sumBorderPixel = [&](std::int64_t x) {
            for (const KernelTap& tap : taps) {
                const std::int64_t column = std::clamp<std::int64_t>(x - halfCols + tap.col, 0, width - 1);
                const std::uint8_t* sample = kernelRows[tap.row] + column * static_cast<std::int64_t>(Channels);
                AccumulateTap(sums + x * static_cast<std::int64_t>(Channels), sample, tap.weight, Channels);
            }
        };
        for (std::int64_t x = 0; x < interiorBegin; ++x)
            sumBorderPixel(x);
        for (std::int64_t x = interiorEnd; x < width; ++x)
            sumBorderPixel(x);
        // Sums may leave 0..255 while taps are still being added, as with negative weights, so
        // clamping has to wait until here.
        ForEachSpan(rowBytes, [&](std::size_t i, auto length) { StoreSamples(sums + i, out + i, length); });
    }
}

} // namespace

CImage CFilter::Apply(const CImage& source, const CMatrix& kernel) const
{
    const std::uint32_t channels = source.GetChannels();
    if (!source.GetData() || channels < 1 || channels > 4 || source.GetBitsPerPixel() != channels * 8)
        return source;
    // The result needs its own pixels: later rows still read source rows that lie at or below
    // those already written.
    CImage result;
    result.Allocate(source.GetWidth(), source.GetHeight(), channels);
    if (source.GetWidth() == 0 || source.GetHeight() == 0 || kernel.GetRows() == 0 || kernel.GetCols() == 0)
        return result;
    // Turns the run-time channel count into a compile-time constant, as Correlate's template
    // parameter requires.
    WithPixelBytes(channels, [&](auto pixelBytes) { Correlate<decltype(pixelBytes)::value>(source, kernel, result); });
    return result;
}

CMatrix CFilter::DistanceKernel(std::uint32_t size, float weight, float centre, KernelShape shape)
{
    // An odd side gives the kernel a true centre element: 0 becomes 1 and 4 becomes 5.
    const std::uint32_t n = size % 2 == 1 ? size : size + 1;
    const std::uint32_t half = (n - 1) / 2;
    // Equals n - 1. It is 0 when n is 1, but then the only element is the centre, which never
    // reaches the division.
    const double distanceSpan = static_cast<double>(half) + half;
    CMatrix kernel(n, n);
    for (std::uint32_t row = 0; row < n; ++row) {
        for (std::uint32_t col = 0; col < n; ++col) {
            // Subtracts the smaller from the larger, since a negative unsigned difference would
            // wrap.
            const std::uint32_t dy = row > half ? row - half : half - row;
            const std::uint32_t dx = col > half ? col - half : half - col;
            // For n = 5 and weight 1, the element at dx = 1, dy = 1 gets 1 - 2 / 4 = 0.5 in a
            // diamond and keeps this 0 in a cross.
            double value = 0.0;
            if (dx == 0 && dy == 0)
                value = centre;
            else if (shape == KernelShape::Diamond || dx == 0 || dy == 0)
                value = weight * (1.0 - (static_cast<double>(dx) + dy) / distanceSpan);
            kernel.Set(row, col, static_cast<float>(value));
        }
    }
    return kernel;
}
