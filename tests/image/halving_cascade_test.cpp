#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/FilterResize.h"
#include "image/HalvingCascade.h"
#include "support/ImageFixtures.h"
#include "support/ParamNames.h"

namespace {

struct CascadeCase {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t channels;
    std::uint32_t targetWidth;
    std::uint32_t targetHeight;
};
void PrintTo(const CascadeCase& c, std::ostream* out) { *out << c.width << " x " << c.height << " x " << c.channels << " to " << c.targetWidth << " x " << c.targetHeight; }

// Rows fed as a decoder delivers them: top first, or bottom first as BMP
// and TGA files mostly store them.
CImage Feed(const CImage& picture, int halvingsX, int halvingsY, bool bottomUp = false)
{
    CHalvingCascade cascade(picture.GetWidth(), picture.GetHeight(), picture.GetChannels(), halvingsX, halvingsY,
                            bottomUp);
    const std::size_t rowBytes = std::size_t{picture.GetWidth()} * picture.GetChannels();
    for (std::uint32_t i = 0; i < picture.GetHeight(); ++i) {
        const std::uint32_t y = bottomUp ? i : picture.GetHeight() - 1 - i;
        std::memcpy(cascade.NextRow(), picture.PixelAt(0, y), rowBytes);
        cascade.RowDone();
    }
    return cascade.TakeResult();
}

class HalvingCascadeTest : public ::testing::TestWithParam<CascadeCase> {};

// Halving row by row and then resizing gives what resizing the whole
// picture gives: the resampler finds no halving left to do.
TEST_P(HalvingCascadeTest, ThenResizingEqualsResizingTheWholePicture)
{
    const CascadeCase& c = GetParam();
    const CImage picture = RandomImage(c.width, c.height, c.channels, c.width * 31 + c.height + c.channels);
    const int halvingsX = std::max(0, CFilterResize::PrePassCount(c.width, c.targetWidth));
    const int halvingsY = std::max(0, CFilterResize::PrePassCount(c.height, c.targetHeight));
    const CFilterResize resampler;
    const auto expected = ImageBytes(resampler.Resize(picture, c.targetWidth, c.targetHeight));
    for (const bool bottomUp : {false, true}) {
        const CImage halved = Feed(picture, halvingsX, halvingsY, bottomUp);
        EXPECT_EQ(halved.GetWidth(), c.width >> halvingsX);
        EXPECT_EQ(halved.GetHeight(), c.height >> halvingsY);
        EXPECT_EQ(CFilterResize::PrePassCount(halved.GetWidth(), c.targetWidth),
                  std::min(0, CFilterResize::PrePassCount(c.width, c.targetWidth)));
        EXPECT_EQ(ImageBytes(resampler.Resize(halved, c.targetWidth, c.targetHeight)), expected)
            << (bottomUp ? "bottom row first" : "top row first");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, HalvingCascadeTest,
    ::testing::Values(CascadeCase{64, 48, 3, 10, 7},      // both axes, even sizes
                      CascadeCase{67, 51, 3, 10, 7},      // odd rows and columns dropped at several levels
                      CascadeCase{101, 9, 4, 12, 9},      // across only
                      CascadeCase{9, 101, 1, 9, 12},      // down only
                      CascadeCase{97, 35, 2, 5, 16},      // more halvings across than down
                      CascadeCase{35, 97, 3, 16, 5},      // more down than across
                      CascadeCase{200, 3, 3, 20, 12},     // halving across, doubling down
                      CascadeCase{40, 30, 3, 100, 75},    // enlarging: nothing to halve
                      CascadeCase{41, 31, 1, 30, 20}), NameFromPrintedParam());   // within a factor of two

TEST(HalvingCascadeTest, WithoutHalvingsRowsLandInPlace)
{
    const CImage picture = RandomImage(5, 3, 3, 9);
    EXPECT_EQ(ImageBytes(Feed(picture, 0, 0)), ImageBytes(picture));
    EXPECT_EQ(ImageBytes(Feed(picture, 0, 0, true)), ImageBytes(picture));
}

TEST(HalvingCascadeTest, NeverHalvesASideToNothing)
{
    const CImage halved = Feed(RandomImage(3, 2, 1, 4), 5, 5);
    EXPECT_EQ(halved.GetWidth(), 1u);
    EXPECT_EQ(halved.GetHeight(), 1u);
}

} // namespace
