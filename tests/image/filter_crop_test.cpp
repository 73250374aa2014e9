/*
 * Checks auto-cropping, fixed-rectangle cropping and region copying on small pictures whose pixels
 * are known. Auto-crop results are compared with boxes worked out by hand and, over 300
 * pseudo-random framed images, with the box that a slow reference scan finds; both routes go
 * through one helper that crops the source and compares the size and then the pixels. Most crop
 * and copy tests read a 3 x 3 grey picture with distinct samples, so a misplaced byte shows which
 * pixel it came from. Buffer row 0 is the bottom of the picture, so a low y lies near the bottom.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "image/FilterCrop.h"
#include "support/ImageFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixel = std::vector<std::uint8_t>;

// Both corners are inclusive, so 0, 0 to 0, 0 paints one pixel. The colour must hold as many
// samples as the image has channels, because the copy writes all of them at each pixel.
void Paint(CImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, const Pixel& colour)
{
    for (std::uint32_t y = y0; y <= y1; ++y)
        for (std::uint32_t x = x0; x <= x1; ++x)
            std::copy(colour.begin(), colour.end(), image.PixelAt(x, y));
}

// The length of the colour sets the channel count: {5, 200} makes a two-channel image. Both sides
// must be at least 1, since width - 1 on an unsigned zero wraps to the largest value.
CImage Filled(std::uint32_t width, std::uint32_t height, const Pixel& colour)
{
    CImage image = UniformImage(width, height, static_cast<std::uint32_t>(colour.size()), 0);
    Paint(image, 0, 0, width - 1, height - 1, colour);
    return image;
}

struct Box {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t width;
    std::uint32_t height;
};

// The trimming loops one column or row at a time over the whole image.
Box PlainAutoCropBox(const CImage& image)
{
    const std::uint32_t w = image.GetWidth();
    const std::uint32_t h = image.GetHeight();
    const std::uint32_t c = image.GetChannels();
    // The four limits are inclusive positions of kept columns and rows, which needs an image with
    // at least one pixel.
    std::uint32_t left = 0, right = w - 1, low = 0, high = h - 1;
    // Scans the full height, not just the rows still kept, so it makes no difference whether
    // columns or rows are trimmed first. The row test below does the same across the full width.
    auto columnAll = [&](std::uint32_t x, const std::function<bool(const std::uint8_t*)>& test) {
        for (std::uint32_t y = 0; y < h; ++y)
            if (!test(image.PixelAt(x, y)))
                return false;
        return true;
    };
    auto rowAll = [&](std::uint32_t y, const std::function<bool(const std::uint8_t*)>& test) {
        for (std::uint32_t x = 0; x < w; ++x)
            if (!test(image.PixelAt(x, y)))
                return false;
        return true;
    };
    // Each limit stops at the centre index, so left cannot pass right and at least one pixel
    // remains: in a 7 x 5 image where all pixels pass, the column limits meet at 3 and the row
    // limits at 2. The limits are captured by reference, so a second call goes on where the first
    // stopped.
    auto trim = [&](const std::function<bool(const std::uint8_t*)>& test) {
        while (left < w / 2 && columnAll(left, test))
            ++left;
        while (right > w / 2 && columnAll(right, test))
            --right;
        while (low < h / 2 && rowAll(low, test))
            ++low;
        while (high > h / 2 && rowAll(high, test))
            --high;
    };
    if (c == 4)
        trim([](const std::uint8_t* p) { return p[3] == 0; });
    // Must come after the transparent trim: the reference is the bottom-left pixel of what that
    // trim left, not the corner of the image.
    const Pixel reference(image.PixelAt(left, low), image.PixelAt(left, low) + c);
    trim([&](const std::uint8_t* p) {
        // RGBA leaves alpha out of the comparison, while a two-channel image has both its bytes
        // compared.
        for (std::uint32_t i = 0; i < std::min(c, 3u); ++i)
            if (p[i] != reference[i])
                return false;
        return true;
    });
    // The limits are inclusive, hence the + 1: left 2 and right 8 give a width of 7.
    return {left, low, right - left + 1, high - low + 1};
}

void ExpectCroppedTo(const CImage& source, const Box& box)
{
    const CImage result = CFilterCrop().AutoCrop(source);
    // A failed ASSERT returns from this helper, not from the calling test. Checking the size first
    // keeps the pixel reads below inside the result.
    ASSERT_EQ(result.GetWidth(), box.width);
    ASSERT_EQ(result.GetHeight(), box.height);
    EXPECT_EQ(result.GetChannels(), source.GetChannels());
    for (std::uint32_t y = 0; y < box.height; ++y)
        for (std::uint32_t x = 0; x < box.width; ++x)
            ASSERT_EQ(Pixel(result.PixelAt(x, y), result.PixelAt(x, y) + source.GetChannels()),
                      Pixel(source.PixelAt(box.x + x, box.y + y), source.PixelAt(box.x + x, box.y + y) + source.GetChannels()))
                << x << "," << y;
}

// The picture is held as a function and built inside the test body. The expected box is written by
// hand, so these cases do not depend on PlainAutoCropBox.
struct AutoCropCase {
    std::string name;
    std::function<CImage()> make;
    Box expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const AutoCropCase& c, std::ostream* out) { *out << c.name; }

class AutoCropTest : public ::testing::TestWithParam<AutoCropCase> {};

TEST_P(AutoCropTest, KeepsExpectedBox)
{
    const CImage source = GetParam().make();
    // Snapshot taken before cropping, to show that AutoCrop leaves the bytes of its source as they
    // were.
    const Bytes before = ImageBytes(source);
    ExpectCroppedTo(source, GetParam().expected);
    EXPECT_EQ(ImageBytes(source), before);
}

// 12 x 8: a one-pixel margin of `transparent`, then a one-pixel opaque blue
// frame around a red block.
CImage BlueFrameInTransparentMargin(const Pixel& transparent)
{
    // The colour bytes of the margin matter even at alpha 0. After the alpha trim the reference is
    // blue; with a margin of {0, 0, 0, 0}, column 1 holds black at row 0 and stays, while with {0,
    // 0, 255, 0} the whole column is blue and goes.
    CImage image = Filled(12, 8, transparent);
    Paint(image, 1, 1, 10, 6, {0, 0, 255, 255});
    Paint(image, 2, 2, 9, 5, {200, 0, 0, 255});
    return image;
}

const Pixel kWhite{255, 255, 255};
const Pixel kRed{200, 0, 0};

// The generator at the end turns each case name into part of the test name, so names must be
// unique and free of spaces. These cases run as Pictures/AutoCropTest, apart from the plain
// AutoCropTest tests further down.
INSTANTIATE_TEST_SUITE_P(
    Pictures, AutoCropTest,
    ::testing::Values(
        AutoCropCase{"WhiteMargins",
                     [] {
                         // 2 columns left, 1 right, 1 row at the bottom, 2 at the top.
                         CImage image = Filled(10, 6, kWhite);
                         // The reference is the white pixel at 0, 0. Columns 0, 1 and 9 go, then
                         // rows 0, 5 and 4, leaving columns 2 to 8 and rows 1 to 3.
                         Paint(image, 2, 1, 8, 3, kRed);
                         return image;
                     },
                     {2, 1, 7, 3}},
        AutoCropCase{"OneColourCropsToCentre", [] { return Filled(7, 5, {9, 8, 7}); }, {3, 2, 1, 1}},
        AutoCropCase{"FullyTransparentCropsToCentre",
                     [] {
                         CImage image = RandomImage(7, 5, 4, 3);
                         // The colours stay random, so it is the alpha trim that brings the limits
                         // to the centre, 7 / 2 = 3 and 5 / 2 = 2.
                         for (std::uint32_t y = 0; y < 5; ++y)
                             for (std::uint32_t x = 0; x < 7; ++x)
                                 image.PixelAt(x, y)[3] = 0;
                         return image;
                     },
                     {3, 2, 1, 1}},
        AutoCropCase{"StopsAtCentreLine",
                     [] {
                         CImage image = Filled(100, 1, kWhite);
                         // Columns 0 to 69 are white, yet the left limit halts at 100 / 2 = 50.
                         // The right limit stops on black column 90, which gives 90 - 50 + 1 = 41
                         // columns.
                         Paint(image, 70, 0, 90, 0, {0, 0, 0});
                         return image;
                     },
                     {50, 0, 41, 1}},
        AutoCropCase{"OddBottomLeftPixelTrimsNothing",
                     [] {
                         CImage image = Filled(6, 4, kWhite);
                         // The red corner becomes the reference. No full column or row is red, so
                         // even the all-white edges stay.
                         Paint(image, 0, 0, 0, 0, kRed);
                         return image;
                     },
                     {0, 0, 6, 4}},
        AutoCropCase{"TransparentMarginsOfMixedColours",
                     [] {
                         CImage image = RandomImage(8, 6, 4, 21);
                         for (std::uint32_t y = 0; y < 6; ++y)
                             for (std::uint32_t x = 0; x < 8; ++x) {
                                 const bool inside = x >= 2 && x <= 5 && y >= 1 && y <= 4;
                                 image.PixelAt(x, y)[3] = inside ? 255 : 0;
                             }
                         return image;
                     },
                     {2, 1, 4, 4}},
        // The uniform scan compares whole columns and rows, transparent
        // pixels included: their colour decides whether the blue frame goes.
        AutoCropCase{"UniformFrameInsideTransparentOneIsKeptWhenTransparentPixelsDiffer",
                     [] { return BlueFrameInTransparentMargin({0, 0, 0, 0}); },
                     {1, 1, 10, 6}},
        AutoCropCase{"UniformFrameInsideTransparentOneGoesWhenTransparentPixelsMatch",
                     [] { return BlueFrameInTransparentMargin({0, 0, 255, 0}); },
                     {2, 2, 8, 4}},
        AutoCropCase{"GreyAndAlphaComparesBothBytes",
                     [] {
                         CImage image = Filled(6, 1, {5, 200});
                         // The reference is {5, 100}: columns 0 and 1 match it, and column 2
                         // differs in its second byte. The right edge differs too, leaving columns
                         // 2 to 5.
                         Paint(image, 0, 0, 1, 0, {5, 100});
                         return image;
                     },
                     {2, 0, 4, 1}},
        AutoCropCase{"RgbaIgnoresOpaqueAlphaDifferences",
                     [] {
                         CImage image = Filled(6, 1, {5, 5, 5, 200});
                         // No alpha is 0, so the first trim does nothing. The three colour bytes
                         // match everywhere, and both column limits run to 6 / 2 = 3.
                         Paint(image, 0, 0, 1, 0, {5, 5, 5, 100});
                         return image;
                     },
                     {3, 0, 1, 1}},
        AutoCropCase{"OnePixel", [] { return Filled(1, 1, {42}); }, {0, 0, 1, 1}}),
    [](const auto& param) { return param.param.name; });

TEST(AutoCropTest, MatchesPlainScansOnFramedImages)
{
    // The fixed seed makes each run draw the same numbers, so a failing round can be repeated.
    std::mt19937 random(7);
    auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    for (int round = 0; round < 300; ++round) {
        const std::uint32_t channels = 1 + below(4);
        const std::uint32_t width = 1 + below(12);
        const std::uint32_t height = 1 + below(9);
        CImage image = RandomImage(width, height, channels, static_cast<std::uint32_t>(round));
        // Uniform frames of random thickness, sometimes with one odd pixel,
        // and for RGBA an outer frame that is transparent.
        Pixel colour(channels);
        // Samples are 0, 100 or 200. With four channels a last sample of 0 makes the frame itself
        // transparent.
        for (auto& sample : colour)
            sample = static_cast<std::uint8_t>(below(3) * 100);
        // Opposite sides may overlap: width 4 with left 3 and right 1 covers every column, which
        // also tests one-colour images.
        const std::uint32_t left = below(width), right = below(width), low = below(height), high = below(height);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                if (x < left || width - 1 - x < right || y < low || height - 1 - y < high)
                    std::copy(colour.begin(), colour.end(), image.PixelAt(x, y));
        if (channels == 4 && below(2) == 0) {
            // Clears alpha in up to two outer rings but keeps the colour bytes, which the colour
            // trim still compares.
            const std::uint32_t clear = below(3);
            for (std::uint32_t y = 0; y < height; ++y)
                for (std::uint32_t x = 0; x < width; ++x)
                    if (x < clear || y < clear || width - 1 - x < clear || height - 1 - y < clear)
                        image.PixelAt(x, y)[3] = 0;
        }
        // Flipping the lowest bit, such as 100 to 101, is enough to break a uniform column or row.
        if (below(4) == 0)
            image.PixelAt(below(width), below(height))[0] ^= 1;
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectCroppedTo(image, PlainAutoCropBox(image));
    }
}

// Without pixels there is no reference colour and no last column, so these sources bypass
// PlainAutoCropBox. A missing buffer stays missing, and a 0 x 3 image keeps both sides.
TEST(AutoCropTest, ImageWithoutPixelsComesBackUnchanged)
{
    CImage bufferless = RandomImage(4, 3, 3, 1);
    bufferless.FreeData();
    const CImage result = CFilterCrop().AutoCrop(bufferless);
    EXPECT_EQ(result.GetData(), nullptr);

    CImage empty;
    empty.Allocate(0, 3, 3);
    const CImage emptyResult = CFilterCrop().AutoCrop(empty);
    EXPECT_EQ(emptyResult.GetWidth(), 0u);
    EXPECT_EQ(emptyResult.GetHeight(), 3u);
}

// Grey 3 x 3 with samples 1..9: buffer row 0 is 1 2 3, row 2 is 7 8 9.
CImage NineGreys() { return MakeImage(3, 3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}); }

// The expected bytes start with the bottom row and number width * height, as the source has one
// channel.
struct CropCase {
    std::string name;
    Box rectangle;
    Bytes expected;
};
void PrintTo(const CropCase& c, std::ostream* out) { *out << c.name; }

class CropTest : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropTest, CopiesRectangleIntoZeroFilledImage)
{
    const Box& r = GetParam().rectangle;
    const CImage result = CFilterCrop::Crop(NineGreys(), r.x, r.y, r.width, r.height);
    ASSERT_EQ(result.GetWidth(), r.width);
    ASSERT_EQ(result.GetHeight(), r.height);
    EXPECT_EQ(ImageBytes(result), GetParam().expected);
}

// The result has the requested size even where the source ends. BeyondRight starts at column 2, so
// each row keeps one sample and gets two zeros after it: 3 0 0, 6 0 0, 9 0 0.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, CropTest,
    ::testing::Values(CropCase{"Inside", {1, 0, 2, 2}, {2, 3, 5, 6}},
                      CropCase{"Whole", {0, 0, 3, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                      // Rows that exist go to the top; the rows below stay zero.
                      CropCase{"BeyondTop", {1, 1, 2, 4}, {0, 0, 0, 0, 5, 6, 8, 9}},
                      CropCase{"BeyondRight", {2, 0, 3, 3}, {3, 0, 0, 6, 0, 0, 9, 0, 0}},
                      CropCase{"OutsideSource", {3, 0, 2, 1}, {0, 0}}),
    [](const auto& param) { return param.param.name; });

TEST(CopyRegionTest, KeepsChannelsOfRgbaPixels)
{
    const CImage source = RandomImage(4, 3, 4, 9);
    const CImage result = CFilterCrop::Crop(source, 1, 1, 2, 2);
    EXPECT_EQ(result.GetChannels(), 4u);
    // The rectangle starts at 1, 1, so result pixel 1, 1 is source pixel 2, 2.
    EXPECT_EQ(Pixel(result.PixelAt(1, 1), result.PixelAt(1, 1) + 4), Pixel(source.PixelAt(2, 2), source.PixelAt(2, 2) + 4));
}

// Covers three refusals in turn: three channels against one, a destination without a buffer, and a
// source without one. A destination that has a buffer must keep its 7s.
TEST(CopyRegionTest, MismatchedOrMissingBuffersCopyNothing)
{
    CImage rgb = UniformImage(2, 2, 3, 7);
    CImage::CopyRegion(rgb, NineGreys(), 0, 0, 2, 2);
    EXPECT_EQ(ImageBytes(rgb), Bytes(12, 7));

    CImage bufferless = UniformImage(2, 2, 1, 7);
    bufferless.FreeData();
    CImage::CopyRegion(bufferless, NineGreys(), 0, 0, 2, 2);
    EXPECT_EQ(bufferless.GetData(), nullptr);

    CImage target = UniformImage(2, 2, 1, 7);
    CImage::CopyRegion(target, bufferless, 0, 0, 2, 2);
    EXPECT_EQ(ImageBytes(target), Bytes(4, 7));
}

TEST(CopyRegionTest, BlockLargerThanDestinationIsClippedToIt)
{
    CImage target = UniformImage(2, 1, 1, 0);
    CImage::CopyRegion(target, NineGreys(), 0, 0, 3, 3);
    // The top source row lands on the only row; the block is cut at two columns.
    EXPECT_EQ(ImageBytes(target), (Bytes{7, 8}));
}

TEST(CopyRegionTest, BytesOutsideBlockKeepTheirValues)
{
    CImage target = UniformImage(3, 3, 1, 50);
    // Takes samples 8 and 9 from columns 1 and 2 of source row 2. They land at the left of the top
    // row, so its third byte stays 50.
    CImage::CopyRegion(target, NineGreys(), 1, 2, 2, 1);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(ImageBytes(target), (Bytes{50, 50, 50, 50, 50, 50, 8, 9, 50}));
}

} // namespace
