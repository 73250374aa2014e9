/*
 * Tests CFilter::Apply with blur, sharpen and specially made kernels. Simple pictures have results
 * that can be worked out by hand, while random ones are compared byte for byte with
 * PlainCorrelation, a slow and direct model of the same sum. The remaining tests cover very narrow
 * images, an empty kernel and sources that cannot be filtered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "image/FilterBlur.h"
#include "image/FilterSharpen.h"
#include "support/ImageFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

CMatrix BlurKernel() { return CFilterBlur::GetKernel(3, 0.25f, 0.5f); }
CMatrix SharpenKernel() { return CFilterSharpen::GetKernel(3, -1.0f, 3.0f); }

CImage Applied(const CImage& source, const CMatrix& kernel) { return CFilter().Apply(source, kernel); }

// The correlation one tap at a time, clamping every tap, to compare against.
Bytes PlainCorrelation(const CImage& image, const CMatrix& kernel)
{
    // Signed types are needed because y - halfRows and x - halfCols go below zero at the border.
    // Unsigned values would wrap round and be clamped to the opposite edge.
    const std::int64_t width = image.GetWidth();
    const std::int64_t height = image.GetHeight();
    const std::int64_t channels = image.GetChannels();
    const std::int64_t halfRows = (kernel.GetRows() - 1) / 2;
    const std::int64_t halfCols = (kernel.GetCols() - 1) / 2;
    Bytes out;
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x)
            for (std::int64_t c = 0; c < channels; ++c) {
                float sum = 0.0f;
                for (std::uint32_t kr = 0; kr < kernel.GetRows(); ++kr)
                    for (std::uint32_t kc = 0; kc < kernel.GetCols(); ++kc) {
                        // A tap outside the picture reads the nearest edge pixel. With three
                        // kernel rows, y = 0 and kr = 0 give -1, which becomes row 0.
                        const std::int64_t sy = std::clamp<std::int64_t>(y - halfRows + kr, 0, height - 1);
                        const std::int64_t sx = std::clamp<std::int64_t>(x - halfCols + kc, 0, width - 1);
                        const double product = static_cast<double>(kernel.Get(kr, kc)) *
                                               image.GetData()[(sy * width + sx) * channels + c];
                        // The sum is cut back to float after each tap. The final byte is
                        // truncated, so another precision or order of adding could tip a value
                        // over a whole number and break the exact comparison.
                        sum = static_cast<float>(sum + product);
                    }
                // The limits come before the cast, since converting a float outside the byte's
                // range is undefined. Fractions are dropped: 127.5 becomes 127.
                out.push_back(sum < 0.0f ? 0 : sum > 255.0f ? 255 : static_cast<std::uint8_t>(sum));
            }
    return out;
}

CImage ImpulseImage()
{
    // A single bright pixel in a 5 by 5 image keeps the spread of a 3 by 3 kernel clear of the
    // border.
    CImage image = UniformImage(5, 5, 1, 0);
    *image.PixelAt(2, 2) = 255;
    return image;
}

struct ImpulseCase {
    std::string name;
    CMatrix kernel;
    std::uint8_t centre;
    std::uint8_t edgeNeighbour;
};
void PrintTo(const ImpulseCase& c, std::ostream* out) { *out << c.name; }

class ImpulseTest : public ::testing::TestWithParam<ImpulseCase> {};

TEST_P(ImpulseTest, SpreadsSinglePixel)
{
    const ImpulseCase& c = GetParam();
    const CImage result = Applied(ImpulseImage(), c.kernel);
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 5; ++x) {
            // Steps across plus steps down from the centre. The subtraction is turned round below
            // 2 because the unsigned values would wrap. Diagonal neighbours have distance 2 and
            // must stay 0.
            const std::uint32_t distance = (x > 2 ? x - 2 : 2 - x) + (y > 2 ? y - 2 : 2 - y);
            const std::uint8_t expected = distance == 0 ? c.centre : distance == 1 ? c.edgeNeighbour : 0;
            EXPECT_EQ(*result.PixelAt(x, y), expected) << x << "," << y;
        }
}

// The blur values fit weights of 0.5 in the centre and 0.125 beside it: 255 * 0.5 = 127.5 and 255
// * 0.125 = 31.875, both truncated. Sharpening gives 255 * 3 = 765 in the centre, limited to 255,
// and negative neighbours, limited to 0.
INSTANTIATE_TEST_SUITE_P(Kernels, ImpulseTest,
                         ::testing::Values(ImpulseCase{"blur", BlurKernel(), 127, 31},
                                           ImpulseCase{"sharpen", SharpenKernel(), 255, 0}),
                         [](const auto& param) { return param.param.name; });

TEST(FilterApplyTest, UniformImageStaysUniformIncludingBorders)
{
    // This holds when the weights add up to 1 and border taps repeat the edge; treating outside
    // pixels as black would change the outer rows and columns.
    for (const CMatrix& kernel : {BlurKernel(), SharpenKernel()})
        for (std::uint32_t channels = 1; channels <= 4; ++channels) {
            const CImage result = Applied(UniformImage(6, 4, channels, 100), kernel);
            EXPECT_EQ(ImageBytes(result), Bytes(6 * 4 * channels, 100)) << channels;
        }
}

TEST(FilterApplyTest, SharpenClampsBothSidesOfEdge)
{
    // Columns 0-2 are 0, columns 3-5 are 200.
    CImage image = UniformImage(6, 3, 1, 0);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 3; x < 6; ++x)
            *image.PixelAt(x, y) = 200;
    const CImage result = Applied(image, SharpenKernel());
    // With 3 in the centre and -0.5 on each side, column 2 gives -100 and is limited to 0. Column
    // 3 gives 600 - 300 = 300, limited to 255, and column 4 gives 600 - 400 = 200.
    for (std::uint32_t y = 0; y < 3; ++y)
        EXPECT_EQ(RowBytes(result, y), (Bytes{0, 0, 0, 255, 200, 200})) << y;
}

struct RandomCase {
    std::string name;
    CMatrix kernel;
};
void PrintTo(const RandomCase& c, std::ostream* out) { *out << c.name; }

CMatrix LopsidedKernel()
{
    // Not symmetric, wider than tall and partly negative: shows the
    // orientation (no mirroring) and the clamping at every border.
    CMatrix kernel(3, 5);
    // The first weight, 0.1, belongs to the sample one row before and two columns to the left. A
    // mirrored kernel would use 0.15 there.
    const float values[3][5] = {{0.1f, -0.2f, 0.0f, 0.3f, 0.05f}, {0.0f, 0.7f, 0.25f, -0.1f, 0.0f}, {0.2f, 0.0f, -0.3f, 0.1f, 0.15f}};
    for (std::uint32_t row = 0; row < 3; ++row)
        for (std::uint32_t col = 0; col < 5; ++col)
            kernel.Set(row, col, values[row][col]);
    return kernel;
}

class RandomImageTest : public ::testing::TestWithParam<RandomCase> {};

TEST_P(RandomImageTest, MatchesPlainCorrelation)
{
    // Narrow images are mostly border; the wide one has long interior runs.
    for (const auto& [width, height] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{13, 9}, {77, 6}, {2, 3}})
        for (std::uint32_t channels = 1; channels <= 4; ++channels) {
            // The seed changes with the width and the channel count, so the cases do not share one
            // noise pattern.
            const CImage source = RandomImage(width, height, channels, channels + width);
            const Bytes before = ImageBytes(source);
            const CImage result = Applied(source, GetParam().kernel);
            EXPECT_EQ(result.GetChannels(), channels);
            EXPECT_EQ(ImageBytes(result), PlainCorrelation(source, GetParam().kernel)) << width << "x" << height << " " << channels;
            // Filtering must leave its source untouched, so the bytes are compared with a copy
            // taken beforehand.
            EXPECT_EQ(ImageBytes(source), before);
        }
}

INSTANTIATE_TEST_SUITE_P(Kernels, RandomImageTest,
                         ::testing::Values(RandomCase{"blur", BlurKernel()}, RandomCase{"sharpen", SharpenKernel()},
                                           RandomCase{"blur5", CFilterBlur::GetKernel(5, 0.25f, 0.5f)},
                                           RandomCase{"lopsided", LopsidedKernel()}),
                         [](const auto& param) { return param.param.name; });

TEST(FilterApplyTest, OnePixelWideImageRepeatsItsEdge)
{
    // In a single column the left and right taps both fall back on the pixel itself. With the blur
    // weights above, the first pixel gives 10 * 0.875 + 50 * 0.125 = 15.
    const CImage source = MakeImage(1, 3, 1, {10, 50, 90});
    EXPECT_EQ(ImageBytes(Applied(source, BlurKernel())), PlainCorrelation(source, BlurKernel()));
}

TEST(FilterApplyTest, EmptyKernelGivesBlackImage)
{
    // A kernel with no rows has no taps, so each sum stays 0: the result keeps the source's size
    // but is black, not a copy.
    const CImage result = Applied(UniformImage(3, 2, 3, 77), CMatrix(0, 3));
    EXPECT_EQ(ImageBytes(result), Bytes(3 * 2 * 3, 0));
}

TEST(FilterApplyTest, UnfilterableSourcesComeBackUnchanged)
{
    // The size is still set after the buffer is freed, so the missing data has to be noticed by
    // itself.
    CImage bufferless = UniformImage(3, 2, 3, 77);
    bufferless.FreeData();
    const CImage resultWithoutBuffer = Applied(bufferless, BlurKernel());
    EXPECT_EQ(resultWithoutBuffer.GetData(), nullptr);

    // Twelve bytes: 3 by 2 pixels with one channel of two bytes. The vector is declared before the
    // image attached to it and so outlives it.
    Bytes wide(3 * 2 * 2, 9);
    CImage sixteenBit;
    sixteenBit.Attach(wide.data(), 3, 2, 1, 16, true);
    const CImage resultSixteenBit = Applied(sixteenBit, SharpenKernel());
    // The depth is checked as well as the bytes, since the source must come back in its own
    // format, not reduced to 8 bits.
    EXPECT_EQ(resultSixteenBit.GetBitsPerPixel(), 16u);
    EXPECT_EQ(Bytes(resultSixteenBit.GetData(), resultSixteenBit.GetData() + wide.size()), wide);
}

} // namespace
