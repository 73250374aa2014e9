/*
 * Tests how transparent pixels are laid over a background colour when an image loses its alpha
 * channel. CompositeSample is checked first on single samples, then ConvertChannelsOverBackground
 * on small images with results worked out by hand. The last test covers calls where the background
 * must have no effect and compares them with CImage::ConvertChannels.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "image/BackgroundComposite.h"
#include "support/ImageFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct SampleCase {
    std::uint8_t colour;
    std::uint8_t alpha;
    std::uint8_t background;
    std::uint8_t expected;
};

class CompositeSampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(CompositeSampleTest, FollowsTheIntegerFormula)
{
    const SampleCase& c = GetParam();
    // Adding 127 before dividing by 255 rounds to the nearest value. In the case {10, 254, 250}
    // the sum is 2790, which plain division would cut to 10, while (2790 + 127) / 255 gives 11.
    EXPECT_EQ(CompositeSample(c.colour, c.alpha, c.background), c.expected);
}

// (c * a + b * (255 - a) + 127) / 255, worked by hand.
INSTANTIATE_TEST_SUITE_P(Table, CompositeSampleTest,
                         ::testing::Values(SampleCase{200, 255, 0, 200},  // opaque: the colour
                                           SampleCase{200, 0, 17, 17},    // transparent: the background
                                           SampleCase{0, 0, 255, 255},    // black under nothing on white
                                           SampleCase{255, 128, 0, 128},  // (32640 + 127) / 255 = 128.5 -> 128
                                           SampleCase{0, 128, 255, 127},  // (32385 + 127) / 255 = 127.5 -> 127
                                           SampleCase{100, 1, 255, 254},  // (100 + 64770 + 127) / 255 = 254.9
                                           SampleCase{10, 254, 250, 11},  // (2540 + 250 + 127) / 255 = 11.4
                                           SampleCase{255, 255, 255, 255},
                                           SampleCase{1, 127, 2, 2}));    // (127 + 256 + 127) / 255 = 2

TEST(ConvertChannelsOverBackgroundTest, DropsAlphaOverTheBackground)
{
    // The three channels differ, so a swapped channel order would show in the results.
    const BackgroundColour orange{255, 128, 0};
    // RGBA to RGB: each sample over the background's.
    CImage rgba = MakeImage(2, 1, 4, {10, 20, 30, 0, 200, 100, 50, 255});
    // The first pixel has alpha 0 and becomes the background, the second has alpha 255 and keeps
    // its own colour.
    ConvertChannelsOverBackground(rgba, 3, orange);
    EXPECT_EQ(ImageBytes(rgba), (Bytes{255, 128, 0, 200, 100, 50}));

    // Grey+alpha to RGB takes the background's colour.
    CImage greyAlpha = MakeImage(2, 1, 2, {90, 0, 90, 255});
    ConvertChannelsOverBackground(greyAlpha, 3, orange);
    EXPECT_EQ(ImageBytes(greyAlpha), (Bytes{255, 128, 0, 90, 90, 90}));

    // Grey+alpha to grey: the background's grey, (255 + 128 + 0) / 3 = 127.
    CImage grey = MakeImage(2, 1, 2, {90, 0, 90, 255});
    // The sum 383 is not a multiple of 3, so the expected 127 also shows that the mean is cut, not
    // rounded to 128.
    ConvertChannelsOverBackground(grey, 1, orange);
    EXPECT_EQ(ImageBytes(grey), (Bytes{127, 90}));

    // RGBA to grey: composited, then the plain mean.
    CImage rgbaToGrey = MakeImage(1, 1, 4, {0, 0, 0, 128});
    // The expected value fits a white default background: (0 * 128 + 255 * 127 + 127) / 255 = 127
    // in each channel, and so is their mean.
    ConvertChannelsOverBackground(rgbaToGrey, 1, BackgroundColour{});
    EXPECT_EQ(ImageBytes(rgbaToGrey), (Bytes{127}));
}

TEST(ConvertChannelsOverBackgroundTest, WithoutBackgroundOrAlphaLossIsThePlainConversion)
{
    const CImage rgba = RandomImage(5, 3, 4, 8);
    for (std::uint32_t target : {1u, 3u, 4u}) {
        // The conversions work in place, so each one gets its own copy of the source.
        CImage plain = rgba;
        plain.ConvertChannels(target);
        CImage none = rgba;
        ConvertChannelsOverBackground(none, target, std::nullopt);
        EXPECT_EQ(ImageBytes(none), ImageBytes(plain)) << target;
    }
    // Keeping alpha composites nothing.
    CImage kept = rgba;
    ConvertChannelsOverBackground(kept, 4, BackgroundColour{});
    EXPECT_EQ(ImageBytes(kept), ImageBytes(rgba));
    CImage rgb = RandomImage(5, 3, 3, 8);
    CImage rgbOut = rgb;
    // Three channels carry no alpha, so the background given here must be ignored.
    ConvertChannelsOverBackground(rgbOut, 1, BackgroundColour{});
    rgb.ConvertChannels(1);
    EXPECT_EQ(ImageBytes(rgbOut), ImageBytes(rgb));
}

} // namespace
