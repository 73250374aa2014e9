#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "image/CropWindow.h"
#include "image/Image.h"
#include "support/ImageFixtures.h"

namespace {

// Fills buffer rows low..high-1 and columns left..right-1 with noise.
void AddNoise(CImage& image, std::uint32_t left, std::uint32_t right, std::uint32_t low, std::uint32_t high)
{
    std::uint32_t state = 12345;
    for (std::uint32_t y = low; y < high; ++y)
        for (std::uint32_t x = left; x < right; ++x) {
            state = state * 1103515245u + 12345u;
            std::fill_n(image.PixelAt(x, y), image.GetChannels(), static_cast<std::uint8_t>(state >> 24));
        }
}

struct WindowCase {
    const char* label;
    CropAnchor anchor;
};

class FeaturelessPictureTest : public ::testing::TestWithParam<WindowCase> {};

// Nothing to choose between: every anchor cuts the middle, the odd pixel of
// slack in the right and bottom margins (bottom rows come first in the buffer).
TEST_P(FeaturelessPictureTest, IsCutInTheMiddle)
{
    const CImage wide = UniformImage(101, 40, 3, 90);
    const CropWindow across = FindCropWindow(wide, 40, 40, GetParam().anchor);
    EXPECT_EQ(across.x, 30u);
    EXPECT_EQ(across.y, 0u);
    const CImage tall = UniformImage(40, 101, 1, 90);
    const CropWindow down = FindCropWindow(tall, 40, 40, GetParam().anchor);
    EXPECT_EQ(down.x, 0u);
    EXPECT_EQ(down.y, 31u);
}

INSTANTIATE_TEST_SUITE_P(Anchors, FeaturelessPictureTest,
                         ::testing::Values(WindowCase{"centre", CropAnchor::Centre},
                                           WindowCase{"attention", CropAnchor::Attention},
                                           WindowCase{"entropy", CropAnchor::Entropy}),
                         [](const ::testing::TestParamInfo<WindowCase>& param) {
                             return std::string(param.param.label);
                         });

// A busy patch near the top of a flat portrait: entropy and attention both
// move the window up to take it in whole; the centre misses it.
TEST(CropWindowTest, BusyRegionOffCentreIsKept)
{
    for (const std::uint32_t channels : {1u, 3u, 4u}) {
        SCOPED_TRACE(channels);
        CImage picture = UniformImage(60, 200, channels, 200);
        AddNoise(picture, 10, 50, 150, 190); // picture rows 10..49 from the top
        for (const CropAnchor anchor : {CropAnchor::Entropy, CropAnchor::Attention}) {
            const CropWindow window = FindCropWindow(picture, 60, 60, anchor);
            EXPECT_EQ(window.x, 0u);
            EXPECT_GE(window.y, 130u);
            EXPECT_LE(window.y, 140u);
        }
        EXPECT_EQ(FindCropWindow(picture, 60, 60, CropAnchor::Centre).y, 70u);
    }
}

// Entropy counts grey levels, not contrast: a patch of many levels beats a
// sharper one of two levels, which attention prefers for its edges.
TEST(CropWindowTest, EntropyPrefersManyLevelsAttentionStrongEdges)
{
    CImage picture = UniformImage(300, 50, 1, 128);
    AddNoise(picture, 10, 40, 10, 40);
    for (std::uint32_t y = 10; y < 40; ++y)
        for (std::uint32_t x = 250; x < 290; ++x)
            picture.PixelAt(x, y)[0] = (x + y) % 2 ? 255 : 0;
    EXPECT_LE(FindCropWindow(picture, 50, 50, CropAnchor::Entropy).x, 10u);
    EXPECT_GE(FindCropWindow(picture, 50, 50, CropAnchor::Attention).x, 240u);
}

// Detail nobody sees draws no attention: noise in every colour, all transparent.
TEST(CropWindowTest, TransparentDetailDrawsNoAttention)
{
    CImage picture = UniformImage(200, 50, 4, 100);
    AddNoise(picture, 10, 40, 0, 50);
    for (std::uint32_t y = 0; y < 50; ++y)
        for (std::uint32_t x = 0; x < 200; ++x)
            picture.PixelAt(x, y)[3] = 0;
    EXPECT_EQ(FindCropWindow(picture, 50, 50, CropAnchor::Attention).x, 75u);
}

} // namespace
