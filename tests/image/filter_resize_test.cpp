/*
 * Tests the image resizer against bytes worked out by hand and against a slow reference resampler.
 * The reference plans halving or doubling passes for each axis, runs the halvings, then the
 * doublings, and ends with a bicubic step unless the size already fits; on random images its bytes
 * must equal the resizer's exactly. Further tests fix the pass plan, the effects at the border,
 * the copy at equal size, and the results for sources without pixels, zero targets and an
 * unsupported sample layout.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/FilterResize.h"
#include "support/ImageFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A plain per-pixel resampler to compare the optimised one against: the pass
// plan, the box and replication passes and the bicubic formula exactly as
// written, one sample at a time, with no reuse between pixels.
struct PlainImage {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t channels = 0;
    Bytes samples;

    // Coordinates are signed so that a tap at -1 can be recognised. Samples outside count as 0
    // instead of repeating the edge, which causes the dark or overshooting borders expected below.
    int At(std::int64_t x, std::int64_t y, std::int64_t channel) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return samples[static_cast<std::size_t>((y * width + x) * channels + channel)];
    }
};

// Returns halvings as a positive count and doublings as a negative one, stopping before a pass
// would reach or cross the target. For 1000 to 100 the sizes 500, 250 and 125 count and 62 does
// not, giving 3. The source must be above zero, since doubling zero gets nowhere.
int PlainPassCount(std::uint32_t source, std::uint32_t target)
{
    int counter = 0;
    const double ratio = static_cast<double>(target) / static_cast<double>(source);
    // Strictly below half: 1000 to 500 gets no pass and is left to the bicubic step.
    if (ratio < 0.5 && source > target) {
        std::uint32_t size = source;
        while (true) {
            size = size >> 1;
            if (size <= target)
                break;
            counter += 1;
        }
    } else if (ratio > 2.0 && source < target) {
        // 64 bits, so doubling a size below a 32-bit target cannot overflow.
        std::uint64_t size = source;
        while (true) {
            size = 2 * size;
            if (size >= target)
                break;
            counter -= 1;
        }
    }
    return counter;
}

PlainImage PlainHalve(const PlainImage& s, bool alongX, bool alongY)
{
    // Integer division drops an odd last column or row: 1001 becomes 500.
    PlainImage d{alongX ? s.width / 2 : s.width, alongY ? s.height / 2 : s.height, s.channels, {}};
    for (std::int64_t y = 0; y < d.height; ++y)
        for (std::int64_t x = 0; x < d.width; ++x)
            for (std::int64_t c = 0; c < s.channels; ++c) {
                unsigned value = 0;
                // Both axes are averaged in one step, because truncating twice can give another
                // byte: for the pairs 1, 0 and 1, 2 the sum 4 / 4 is 1, but halving each pair
                // gives 0 and 1, and then 0.
                if (alongX && alongY)
                    value = (s.At(2 * x, 2 * y, c) + s.At(2 * x + 1, 2 * y, c) + s.At(2 * x, 2 * y + 1, c) +
                             s.At(2 * x + 1, 2 * y + 1, c)) / 4u;
                else if (alongX)
                    value = (s.At(2 * x, y, c) + s.At(2 * x + 1, y, c)) / 2u;
                else
                    value = (s.At(x, 2 * y, c) + s.At(x, 2 * y + 1, c)) / 2u;
                d.samples.push_back(static_cast<std::uint8_t>(value));
            }
    return d;
}

PlainImage PlainDouble(const PlainImage& s, bool alongX, bool alongY)
{
    PlainImage d{alongX ? s.width * 2 : s.width, alongY ? s.height * 2 : s.height, s.channels, {}};
    for (std::int64_t y = 0; y < d.height; ++y)
        for (std::int64_t x = 0; x < d.width; ++x)
            for (std::int64_t c = 0; c < s.channels; ++c)
                d.samples.push_back(static_cast<std::uint8_t>(s.At(alongX ? x / 2 : x, alongY ? y / 2 : y, c)));
    return d;
}

// Catmull-Rom interpolation between p1 and p2: t = 0 gives p1 and t = 1 gives p2. It can
// overshoot: 0, 200, 200, 200 at t = 0.5 gives 212.5.
double PlainCubic(double p0, double p1, double p2, double p3, double t)
{
    return 0.5 * (2 * p1 + t * ((p2 - p0) + t * ((2 * p0 - 5 * p1 + 4 * p2 - p3) + t * (3 * p1 - p0 - 3 * p2 + p3))));
}

PlainImage PlainBicubic(const PlainImage& s, std::int64_t targetWidth, std::int64_t targetHeight)
{
    PlainImage d{targetWidth, targetHeight, s.channels, {}};
    const double fx = static_cast<double>(s.width) / static_cast<double>(targetWidth);
    const double fy = static_cast<double>(s.height) / static_cast<double>(targetHeight);
    for (std::int64_t y = 0; y < targetHeight; ++y) {
        // Maps pixel centres to pixel centres, hence the half added before scaling and taken off
        // after it.
        const double sy = (static_cast<double>(y) + 0.5) * fy - 0.5;
        // The cast truncates towards zero, so when enlarging 8 to 16 the first position, -0.25,
        // gives index 0 and a fraction of -0.25. Rounding down would use other taps and change the
        // border bytes.
        const auto iy = static_cast<std::int64_t>(sy);
        const double ty = sy - static_cast<double>(iy);
        for (std::int64_t x = 0; x < targetWidth; ++x) {
            const double sx = (static_cast<double>(x) + 0.5) * fx - 0.5;
            const auto ix = static_cast<std::int64_t>(sx);
            const double tx = sx - static_cast<double>(ix);
            for (std::int64_t c = 0; c < s.channels; ++c) {
                double rows[4];
                for (std::int64_t k = 0; k < 4; ++k) {
                    const std::int64_t row = iy - 1 + k;
                    rows[k] = PlainCubic(s.At(ix - 1, row, c), s.At(ix, row, c), s.At(ix + 1, row, c),
                                         s.At(ix + 2, row, c), tx);
                }
                // The four rows were interpolated across first; this blends them down the column.
                const float value = static_cast<float>(PlainCubic(rows[0], rows[1], rows[2], rows[3], ty));
                // Clamps before the cast, as overshoot can leave the byte range, and then
                // truncates: 225.78 becomes 225.
                d.samples.push_back(value < 0.0f ? 0 : value > 255.0f ? 255 : static_cast<std::uint8_t>(value));
            }
        }
    }
    return d;
}

Bytes PlainResize(const CImage& image, std::uint32_t width, std::uint32_t height)
{
    PlainImage current{image.GetWidth(), image.GetHeight(), image.GetChannels(), ImageBytes(image)};
    int passesX = PlainPassCount(image.GetWidth(), width);
    int passesY = PlainPassCount(image.GetHeight(), height);
    // While both axes have halvings left they are halved together; the axis with more goes on
    // alone. Halvings run before doublings, so 300 x 10 to 100 x 40 first becomes 150 x 10, then
    // 150 x 20.
    while (passesX > 0 || passesY > 0) {
        current = PlainHalve(current, passesX > 0, passesY > 0);
        passesX -= passesX > 0 ? 1 : 0;
        passesY -= passesY > 0 ? 1 : 0;
    }
    while (passesX < 0 || passesY < 0) {
        current = PlainDouble(current, passesX < 0, passesY < 0);
        passesX += passesX < 0 ? 1 : 0;
        passesY += passesY < 0 ? 1 : 0;
    }
    // Passes stop short of the target, so this is true just when the source already had the target
    // size.
    if (current.width == width && current.height == height)
        return current.samples;
    return PlainBicubic(current, width, height).samples;
}

CImage Resized(const CImage& source, std::uint32_t width, std::uint32_t height)
{
    return CFilterResize().Resize(source, width, height);
}

struct PassCase {
    std::uint32_t source;
    std::uint32_t target;
    int count;
};
void PrintTo(const PassCase& c, std::ostream* out) { *out << c.source << " to " << c.target; }

class PrePassCountTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(PrePassCountTest, MatchesPlan)
{
    const PassCase& c = GetParam();
    EXPECT_EQ(CFilterResize::PrePassCount(c.source, c.target), c.count);
}

// The counts are written by hand. 1 to 75 doubles through 2, 4, 8, 16, 32 and 64, giving -6. 5 to
// 0 passes 2 and 1 and stops before 0, giving 2.
INSTANTIATE_TEST_SUITE_P(Axes, PrePassCountTest,
                         ::testing::Values(PassCase{1000, 250, 1}, PassCase{1000, 100, 3}, PassCase{640, 100, 2},
                                           PassCase{1000, 500, 0}, PassCase{100, 250, -1}, PassCase{100, 400, -1},
                                           PassCase{100, 200, 0}, PassCase{1001, 100, 3}, PassCase{300, 100, 1},
                                           PassCase{10, 40, -1}, PassCase{3, 3, 0}, PassCase{6000, 100, 5},
                                           PassCase{1, 75, -6}, PassCase{5, 0, 2}, PassCase{0, 5, 0}),
                         [](const auto& param) {
                             return std::to_string(param.param.source) + "to" + std::to_string(param.param.target);
                         });

TEST(FilterResizeTest, ReducesRowWithOutsideTapAsZero)
{
    // The first pixel sits at 0.5 with taps 0 (outside), 0, 100, 200: 56.25 - 12.5 = 43.75, cut to
    // 43. The second has taps 100, 200, 255, 0 and gives 249.69, cut to 249.
    const CImage result = Resized(MakeImage(4, 1, 1, {0, 100, 200, 255}), 2, 1);
    EXPECT_EQ(ImageBytes(result), (Bytes{43, 249}));
}

TEST(FilterResizeTest, EnlargedUniformImageDarkensTowardsBorder)
{
    const CImage result = Resized(UniformImage(8, 8, 1, 200), 16, 16);
    ASSERT_EQ(result.GetWidth(), 16u);
    ASSERT_EQ(result.GetHeight(), 16u);
    // The ends differ by one because of the truncated position: the left pixel uses fraction -0.25
    // and gives 160.94, the right one uses 0.25 and gives 159.38. Row 8 has its four tap rows
    // inside the image, so the vertical step changes nothing.
    EXPECT_EQ(RowBytes(result, 8),
              (Bytes{160, 214, 204, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 204, 214, 159}));
    EXPECT_EQ(RowBytes(result, 0),
              (Bytes{129, 172, 164, 160, 160, 160, 160, 160, 160, 160, 160, 160, 160, 164, 172, 128}));
}

TEST(FilterResizeTest, HalvedUniformImageOvershoots)
{
    // Exactly half, so no box pass runs. Each axis has one tap outside and scales by 1.0625: 200 *
    // 1.0625 * 1.0625 = 225.78.
    EXPECT_EQ(ImageBytes(Resized(UniformImage(4, 4, 1, 200), 2, 2)), Bytes(4, 225));
}

TEST(FilterResizeTest, SameSizeCopiesBytesAndLeavesSourceAlone)
{
    CImage source = RandomImage(7, 5, 3, 11);
    source.SetTexts("first", "second");
    const Bytes before = ImageBytes(source);
    const CImage result = Resized(source, 7, 5);
    EXPECT_EQ(ImageBytes(result), before);
    // Equal size must still give a buffer of its own, and the text set on the source is not
    // carried over.
    EXPECT_NE(result.GetData(), source.GetData());
    EXPECT_EQ(result.GetFirstText(), "");
    EXPECT_EQ(ImageBytes(source), before);
}

TEST(FilterResizeTest, FirstHalvingDropsOddLastColumn)
{
    // The plan is three halvings, 1001 to 500, 250 and 125. The first pairs columns 998 and 999
    // and leaves column 1000 unread, so changing 1000 must not show, while changing 999 must.
    CImage source = RandomImage(1001, 3, 1, 5);
    const Bytes first = ImageBytes(Resized(source, 100, 3));
    for (std::uint32_t y = 0; y < 3; ++y)
        *source.PixelAt(1000, y) ^= 0xFF;
    EXPECT_EQ(ImageBytes(Resized(source, 100, 3)), first);
    *source.PixelAt(999, 1) ^= 0xFF;
    EXPECT_NE(ImageBytes(Resized(source, 100, 3)), first);
}

struct ResizeCase {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t channels;
    std::uint32_t targetWidth;
    std::uint32_t targetHeight;
};
void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.width << " x " << c.height << " x " << c.channels << " to " << c.targetWidth << " x " << c.targetHeight; }

class ResizeMatchesPlainTest : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeMatchesPlainTest, SameBytesOnRandomImage)
{
    const ResizeCase& c = GetParam();
    // The seed is mixed with the width, so cases of different widths get different pictures.
    for (std::uint32_t seed : {1u, 2u}) {
        const CImage source = RandomImage(c.width, c.height, c.channels, seed * 977 + c.width);
        const CImage result = Resized(source, c.targetWidth, c.targetHeight);
        ASSERT_EQ(result.GetWidth(), c.targetWidth);
        ASSERT_EQ(result.GetHeight(), c.targetHeight);
        ASSERT_EQ(result.GetChannels(), c.channels);
        ASSERT_EQ(result.GetBitsPerPixel(), c.channels * 8);
        EXPECT_EQ(ImageBytes(result), PlainResize(source, c.targetWidth, c.targetHeight)) << "seed " << seed;
    }
}

// The sizes mix the plans: 3 x 200 to 1 x 1 has no halving across and six down, 17 x 90 to 100 x
// 33 doubles twice across and halves once down, and 200 x 150 to 100 x 75 goes straight to the
// bicubic step.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizeMatchesPlainTest,
    ::testing::Values(ResizeCase{64, 48, 3, 16, 12}, ResizeCase{101, 67, 4, 20, 13}, ResizeCase{1001, 3, 1, 100, 3},
                      ResizeCase{300, 10, 3, 100, 40}, ResizeCase{9, 7, 2, 40, 31}, ResizeCase{5, 5, 3, 23, 2},
                      ResizeCase{1, 1, 4, 75, 75}, ResizeCase{200, 150, 3, 100, 75}, ResizeCase{13, 11, 1, 26, 22},
                      ResizeCase{40, 30, 3, 41, 29}, ResizeCase{320, 240, 3, 7, 5}, ResizeCase{3, 200, 4, 1, 1},
                      ResizeCase{250, 187, 3, 100, 75}, ResizeCase{17, 90, 2, 100, 33}),
    [](const auto& param) {
        const ResizeCase& c = param.param;
        return std::to_string(c.width) + "x" + std::to_string(c.height) + "c" + std::to_string(c.channels) + "to" +
               std::to_string(c.targetWidth) + "x" + std::to_string(c.targetHeight);
    });

TEST(FilterResizeTest, SourceWithoutPixelsGivesZeroFilledTarget)
{
    CImage withoutBuffer = RandomImage(4, 4, 3, 1);
    withoutBuffer.FreeData();
    CImage noWidth;
    noWidth.Allocate(0, 5, 3);
    CImage noHeight;
    noHeight.Allocate(5, 0, 3);
    // Pointers, so the sources are not copied into the list. Each has three channels, which the
    // result must keep: 6 * 4 * 3 zero bytes.
    for (const CImage* source : {&noWidth, &noHeight, &withoutBuffer}) {
        const CImage result = Resized(*source, 6, 4);
        EXPECT_EQ(result.GetWidth(), 6u);
        EXPECT_EQ(result.GetHeight(), 4u);
        EXPECT_EQ(result.GetChannels(), 3u);
        EXPECT_EQ(ImageBytes(result), Bytes(6 * 4 * 3, 0));
    }
}

TEST(FilterResizeTest, ZeroTargetGivesSizeWithoutPixels)
{
    const CImage source = RandomImage(5, 4, 4, 3);
    for (const auto& [width, height] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 3}, {3, 0}, {0, 0}}) {
        const CImage result = Resized(source, width, height);
        EXPECT_EQ(result.GetWidth(), width);
        EXPECT_EQ(result.GetHeight(), height);
        EXPECT_EQ(result.GetChannels(), 4u);
        EXPECT_EQ(result.GetDataSize(), 0u);
    }
}

TEST(FilterResizeTest, UnsupportedSampleLayoutGivesEmptyImage)
{
    // Two bytes for each of the 4 x 4 samples. Declared before the image attached to it, so it is
    // destroyed after it.
    Bytes wide(4 * 4 * 2, 9);
    CImage sixteenBit;
    sixteenBit.Attach(wide.data(), 4, 4, 1, 16, true);
    const CImage result = Resized(sixteenBit, 2, 2);
    EXPECT_EQ(result.GetData(), nullptr);
    EXPECT_EQ(result.GetWidth(), 0u);
}

} // namespace
