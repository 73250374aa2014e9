/*
 * Times the image filters on synthetic pictures: resizing a 6000 x 4000 image, applying 3x3 blur
 * and sharpen kernels, and cropping away a white margin. Each benchmark builds its source before
 * the timed loop, so only the filter call and its result's lifetime are measured. The pixels come
 * from a fixed-seed generator, which gives every run the same input and keeps timings comparable.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "image/FilterBlur.h"
#include "image/FilterCrop.h"
#include "image/FilterResize.h"
#include "image/FilterSharpen.h"
#include "image/Image.h"

namespace {

// A photo-like image: smooth gradients with a little deterministic noise.
CImage NoisyGradient(std::uint32_t width, std::uint32_t height, std::uint32_t channels)
{
    // The writes below run straight through the buffer, so they rely on rows being packed with no
    // padding between them.
    CImage image;
    image.Allocate(width, height, channels);
    std::uint32_t noise = 12345;
    std::uint8_t* sample = image.GetData();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::uint32_t c = 0; c < channels; ++c) {
                // A linear congruential step that wraps modulo 2^32. The low bits of such a
                // generator repeat quickly, so the line below takes the top five, which gives
                // noise from 0 to 31.
                noise = noise * 1664525u + 1013904223u;
                const std::uint32_t ramp = c == 0 ? x * 255 / width : c == 1 ? y * 255 / height : (x + y) * 127 / (width + height);
                *sample++ = static_cast<std::uint8_t>(c == 3 ? 255 : (ramp + (noise >> 27)) & 0xFF);
            }
    return image;
}

void BM_Resize(benchmark::State& state, std::uint32_t channels, std::uint32_t width, std::uint32_t height)
{
    const CImage source = NoisyGradient(6000, 4000, channels);
    const CFilterResize filter;
    for (auto _ : state) {
        // The result is destroyed inside the iteration, so its allocation and release are part of
        // the time.
        CImage result = filter.Resize(source, width, height);
        benchmark::DoNotOptimize(result.GetData());
    }
}
BENCHMARK_CAPTURE(BM_Resize, rgb_6000x4000_to_100x75, 3, 100, 75)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resize, rgb_6000x4000_to_1500x1000, 3, 1500, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Resize, rgba_6000x4000_to_100x75, 4, 100, 75)->Unit(benchmark::kMillisecond);

void BM_Apply(benchmark::State& state, const CMatrix& kernel)
{
    const CImage source = NoisyGradient(1024, 768, 3);
    const CFilter filter;
    for (auto _ : state) {
        CImage result = filter.Apply(source, kernel);
        benchmark::DoNotOptimize(result.GetData());
    }
}
BENCHMARK_CAPTURE(BM_Apply, blur3_rgb_1024x768, CFilterBlur::GetKernel(3, 0.25f, 0.5f))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Apply, sharpen3_rgb_1024x768, CFilterSharpen::GetKernel(3, -1.0f, 3.0f))
    ->Unit(benchmark::kMillisecond);

// A 6000 x 4000 photo inside a 300-pixel white margin.
void BM_AutoCrop(benchmark::State& state)
{
    // Whitening 300 pixels on each side leaves noisy content of 5400 x 3400 in the middle.
    CImage source = NoisyGradient(6000, 4000, 3);
    for (std::uint32_t y = 0; y < 4000; ++y)
        for (std::uint32_t x = 0; x < 6000; ++x)
            if (x < 300 || x >= 5700 || y < 300 || y >= 3700)
                for (std::uint32_t c = 0; c < 3; ++c)
                    source.PixelAt(x, y)[c] = 255;
    const CFilterCrop filter;
    for (auto _ : state) {
        CImage result = filter.AutoCrop(source);
        benchmark::DoNotOptimize(result.GetData());
    }
}
BENCHMARK(BM_AutoCrop)->Name("BM_AutoCrop/rgb_6000x4000_margin_300")->Unit(benchmark::kMillisecond);

} // namespace
