/*
 * Checks how a conversion chooses the size of its output, from the bare arithmetic up to written
 * files. ComputeThumbnailSize is tested on its own with tables of boxes and sources, then
 * RunSizingStage with real images, and finally CResize with bitmaps on disk. The helpers turn a
 * set of mode bits into settings or a job, so one table row can switch on several modes. The
 * classic resampler cuts a derived side down to a whole number and the linear one rounds it, which
 * is why many expected sizes differ by one pixel.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/ImageBounds.h"
#include "image/FilterResize.h"
#include "image/LinearResampler.h"
#include "job/Resize.h"
#include "job/SizingStage.h"
#include "support/ImageFixtures.h"

namespace {

// The values are separate bits so that a case can combine modes and show which of them wins.
enum Mode : unsigned { kNone = 0, kAutoWidth = 1, kAutoHeight = 2, kAutoFit = 4, kStretch = 8 };

// Members after the box keep their defaults, so a test that wants the linear resampler or
// shrinking only must set that itself. The sizes expected with these defaults are the truncated
// ones.
SizingSettings Settings(unsigned modes, std::uint32_t width = 100, std::uint32_t height = 75)
{
    return {(modes & kAutoWidth) != 0, (modes & kAutoHeight) != 0, (modes & kAutoFit) != 0, (modes & kStretch) != 0,
            width, height};
}

// Builds the same choice of modes as a whole job, with the box fixed at 100 x 75.
CResize Job(unsigned modes)
{
    return CResize((modes & kAutoWidth) != 0, (modes & kAutoHeight) != 0, (modes & kAutoFit) != 0,
                   (modes & kStretch) != 0, false, 100, 75, 75, false);
}

struct Size {
    std::uint32_t width;
    std::uint32_t height;
    bool operator==(const Size&) const = default;
};

void PrintTo(const Size& size, std::ostream* out) { *out << size.width << " x " << size.height; }

// Drops the flags and keeps only the two sides, for tests that compare sizes alone. Callers that
// care about resize or overflow use ComputeThumbnailSize directly.
Size Target(unsigned modes, Size source, std::uint32_t boxWidth = 100, std::uint32_t boxHeight = 75)
{
    const ThumbnailSize size = ComputeThumbnailSize(Settings(modes, boxWidth, boxHeight), source.width, source.height);
    return {size.width, size.height};
}

// The ratio is compared for exact equality because its single-precision error decides some sizes
// below. A zero side gives 0 instead of a division by zero.
TEST(AspectRatioTest, IsSinglePrecisionQuotientOrZero)
{
    EXPECT_EQ(AspectRatio(400, 300), 4.0f / 3.0f);
    EXPECT_EQ(AspectRatio(400, 300), 1.3333334f);
    EXPECT_EQ(AspectRatio(1000, 300), 10.0f / 3.0f);
    EXPECT_EQ(AspectRatio(0, 5), 0.0f);
    EXPECT_EQ(AspectRatio(5, 0), 0.0f);
}

// One source with the size that each mode should give it in the 100 x 75 box. Stretching has no
// column because its answer is the box itself.
struct BoxCase {
    Size source;
    Size autoFit;
    Size autoWidth;
    Size autoHeight;
};
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.source.width << " x " << c.source.height; }

class DefaultBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(DefaultBoxTest, EachModeGivesItsSize)
{
    const BoxCase& c = GetParam();
    EXPECT_EQ(Target(kAutoFit, c.source), c.autoFit);
    EXPECT_EQ(Target(kAutoWidth, c.source), c.autoWidth);
    EXPECT_EQ(Target(kAutoHeight, c.source), c.autoHeight);
    EXPECT_EQ(Target(kStretch, c.source), (Size{100, 75}));
    // Even a source of the box's own shape is marked for resizing, since none of these sources
    // already has the target size.
    for (unsigned modes : {kAutoFit, kAutoWidth, kAutoHeight, kStretch})
        EXPECT_TRUE(ComputeThumbnailSize(Settings(modes), c.source.width, c.source.height).resize);
}

INSTANTIATE_TEST_SUITE_P(Sources, DefaultBoxTest,
                         ::testing::Values(BoxCase{{400, 300}, {100, 75}, {100, 75}, {100, 74}},
                                           BoxCase{{1024, 768}, {100, 75}, {100, 75}, {100, 74}},
                                           BoxCase{{300, 400}, {56, 75}, {56, 75}, {100, 133}},
                                           BoxCase{{1000, 300}, {100, 30}, {249, 75}, {100, 30}},
                                           BoxCase{{1920, 1080}, {100, 56}, {133, 75}, {100, 56}},
                                           BoxCase{{3000, 2000}, {100, 66}, {112, 75}, {100, 66}},
                                           BoxCase{{1, 1}, {75, 75}, {75, 75}, {100, 100}},
                                           // A side that truncates to 0 keeps one pixel.
                                           BoxCase{{1000, 1}, {100, 1}, {75000, 75}, {100, 1}},
                                           BoxCase{{1, 1000}, {1, 75}, {1, 75}, {100, 99999}},
                                           BoxCase{{5000, 7}, {100, 1}, {53571, 75}, {100, 1}}),
                         [](const auto& param) {
                             // The text becomes part of a test name, which must be unique and made
                             // of letters, digits and underscores.
                             return std::to_string(param.param.source.width) + "x" +
                                    std::to_string(param.param.source.height);
                         });

struct ModeCase {
    std::string name;
    unsigned modes;
    Size box;
    Size source;
    bool resize;
    Size expected;
};
void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class ModeOrderTest : public ::testing::TestWithParam<ModeCase> {};

// When several modes are on, the first one in the order fit, auto width, auto height, stretch
// decides, and the rest are ignored. With no mode, or with an empty source, the source size is
// returned and nothing is to be resized.
TEST_P(ModeOrderTest, FirstModeDecides)
{
    const ModeCase& c = GetParam();
    const ThumbnailSize size = ComputeThumbnailSize(Settings(c.modes, c.box.width, c.box.height), c.source.width, c.source.height);
    EXPECT_EQ(size.resize, c.resize);
    EXPECT_EQ((Size{size.width, size.height}), c.expected);
    EXPECT_FALSE(size.overflow);
}

// Each pair is chosen so that the two modes disagree. For 1000 x 300, fit gives 100 x 30 where
// auto width would give 249 x 75. For 400 x 300, the single row between 74 and 75 shows which mode
// ran. The last case shows that the minimum of one pixel does not rescue a box side of 0.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeOrderTest,
    ::testing::Values(ModeCase{"NoModeKeepsSourceSize", kNone, {100, 75}, {640, 480}, false, {640, 480}},
                      ModeCase{"NoModeIgnoresBox", kNone, {0, 9}, {33, 44}, false, {33, 44}},
                      ModeCase{"FitWithZeroBoxHeightTakesBoxWidth", kAutoFit, {100, 0}, {400, 300}, true, {100, 74}},
                      ModeCase{"FitBeforeAutoWidth", kAutoFit | kAutoWidth, {100, 75}, {1000, 300}, true, {100, 30}},
                      ModeCase{"AutoWidthBeforeAutoHeight", kAutoWidth | kAutoHeight, {100, 75}, {400, 300}, true, {100, 75}},
                      ModeCase{"AutoHeightBeforeStretch", kAutoHeight | kStretch, {100, 75}, {400, 300}, true, {100, 74}},
                      ModeCase{"StretchTakesBox", kStretch, {100, 75}, {7, 900}, true, {100, 75}},
                      ModeCase{"ZeroWidthSourceStays", kStretch, {100, 75}, {0, 10}, false, {0, 10}},
                      ModeCase{"ZeroHeightSourceStays", kAutoFit, {100, 75}, {10, 0}, false, {10, 0}},
                      ModeCase{"ThinSourceKeepsOneRow", kAutoFit, {100, 75}, {1000, 1}, true, {100, 1}},
                      ModeCase{"ZeroBoxWidthStaysZero", kAutoHeight, {0, 75}, {1000, 1}, true, {0, 0}}),
    [](const auto& param) { return param.param.name; });

// The ratio is 1 / 100000, so a width of 100000 asks for a height of about 10,000,000,000, above
// the 4,294,967,295 that 32 bits can hold. The flag reports this, and the sides are then not to be
// relied on.
TEST(ComputeThumbnailSizeTest, SideBeyondThirtyTwoBitsIsFlagged)
{
    const ThumbnailSize size = ComputeThumbnailSize(Settings(kAutoHeight, 100000, 75), 1, 100000);
    EXPECT_TRUE(size.resize);
    EXPECT_TRUE(size.overflow);
}

TEST(RunSizingStageTest, KeptSizeMovesSourceIntoWorkingImage)
{
    CImage source = RandomImage(6, 4, 3, 1);
    // The address is taken beforehand because the stage empties the source when no resizing is
    // needed. Finding the same address in the working image proves that the pixels were moved and
    // not copied.
    const std::uint8_t* pixels = source.GetData();
    CImage working;
    ConversionOutcome outcome;
    ASSERT_TRUE(RunSizingStage(Settings(kNone), 1, source, working, outcome));
    EXPECT_EQ(working.GetData(), pixels);
    EXPECT_EQ(working.GetWidth(), 6u);
}

TEST(RunSizingStageTest, ResizedImageIsTheResamplersResult)
{
    CImage source = RandomImage(400, 300, 3, 2);
    // The expected pixels are made first, while the source is certain to hold its image, since the
    // stage receives it by a reference it may change.
    const std::vector<std::uint8_t> expected = ImageBytes(CFilterResize().Resize(source, 100, 74));
    CImage working;
    ConversionOutcome outcome;
    ASSERT_TRUE(RunSizingStage(Settings(kAutoHeight), 1, source, working, outcome));
    EXPECT_EQ(working.GetWidth(), 100u);
    EXPECT_EQ(working.GetHeight(), 74u);
    EXPECT_EQ(ImageBytes(working), expected);
}

// The same picture and box as in the test before, but with the linear resampler the height is 75
// and not 74, because 100 * 300 / 400 is exactly 75.
TEST(RunSizingStageTest, LinearResamplerMakesTheRoundedSize)
{
    CImage source = RandomImage(400, 300, 3, 2);
    const std::vector<std::uint8_t> expected = ImageBytes(CLinearResampler::Resize(source, 100, 75));
    SizingSettings settings = Settings(kAutoHeight);
    settings.resampler = ResamplerKind::Linear;
    CImage working;
    ConversionOutcome outcome;
    ASSERT_TRUE(RunSizingStage(settings, 1, source, working, outcome));
    EXPECT_EQ(working.GetWidth(), 100u);
    EXPECT_EQ(working.GetHeight(), 75u);
    EXPECT_EQ(ImageBytes(working), expected);
}

// A size that the stage must turn down. The reason is only a part of the expected message, so the
// text around it can change.
struct RefusalCase {
    std::string name;
    unsigned modes;
    Size box;
    Size source;
    std::string reason;
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class SizingRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SizingRefusalTest, RefusesWithReason)
{
    const RefusalCase& c = GetParam();
    CImage source = UniformImage(c.source.width, c.source.height, 3, 9);
    CImage working;
    ConversionOutcome outcome;
    EXPECT_FALSE(RunSizingStage(Settings(c.modes, c.box.width, c.box.height), 1, source, working, outcome));
    EXPECT_NE(outcome.failureReason.find(c.reason), std::string::npos) << outcome.failureReason;
    // A refusal must come before any pixels are made, so the working image is still empty.
    EXPECT_EQ(working.GetData(), nullptr);
}

// The limit applies to the product of the sides: 20000 * 20000 = 400,000,000 is above 268,435,456
// although each side is modest. The 1 x 100000 column at width 100 would be about 10,000,000 rows
// high, roughly a billion pixels. At width 100000 its height no longer fits in 32 bits, which has
// a message of its own.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizingRefusalTest,
    ::testing::Values(RefusalCase{"EmptyBoxWidth", kAutoHeight, {0, 75}, {1000, 1}, "0 x 0 has no pixels"},
                      RefusalCase{"EmptyBox", kStretch, {0, 75}, {10, 10}, "0 x 75 has no pixels"},
                      RefusalCase{"AbovePixelLimit", kAutoHeight, {100, 75}, {1, 100000},
                                  "for a 1 x 100000 image is larger than the 268435456-pixel bound (see --max-pixels)"},
                      RefusalCase{"BeyondThirtyTwoBits", kAutoHeight, {100000, 75}, {1, 100000}, "too large"},
                      RefusalCase{"HugeBox", kStretch, {20000, 20000}, {2, 2},
                                  "20000 x 20000 for a 2 x 2 image is larger than the 268435456-pixel bound"}),
    [](const auto& param) { return param.param.name; });

// The bound itself is still allowed: 10 * 10 = 100 passes and 11 * 11 = 121 is refused. The 4 x 4
// source is well below it, so only the output size can be the cause.
TEST(RunSizingStageTest, ThumbnailBoundIsTheThreads)
{
    const ScopedImagePixelLimit limit(100);
    for (const std::uint32_t side : {10u, 11u}) {
        CImage source = UniformImage(4, 4, 3, 9);
        CImage working;
        ConversionOutcome outcome;
        const bool made = RunSizingStage(Settings(kStretch, side, side), 1, source, working, outcome);
        EXPECT_EQ(made, side * side <= 100) << side;
        if (!made) {
            EXPECT_NE(outcome.failureReason.find("larger than the 100-pixel bound"), std::string::npos)
                << outcome.failureReason;
        }
    }
}

// A source on disk and the size its output file should have, for a run through the complete job.
struct ProcessCase {
    std::string name;
    unsigned modes;
    Size source;
    Size expected;
};
void PrintTo(const ProcessCase& c, std::ostream* out) { *out << c.name; }

class ProcessSizingTest : public ::testing::TestWithParam<ProcessCase> {};

// Takes a mode through reading, sizing and writing. Bitmaps keep their pixels exactly, so the
// output can be compared byte for byte with the classic resampler's own result.
TEST_P(ProcessSizingTest, WritesThumbnailOfExpectedSize)
{
    const ProcessCase& c = GetParam();
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    const CImage source = RandomImage(c.source.width, c.source.height, 3, 4);
    ASSERT_TRUE(WriteBmpFile("source.bmp", source));
    CResize job = Job(c.modes);
    const ConversionOutcome outcome = job.Process("source.bmp", "out.bmp");
    ASSERT_TRUE(outcome.Produced()) << outcome.failureReason;
    const CImage output = ReadBmpFile("out.bmp");
    EXPECT_EQ((Size{output.GetWidth(), output.GetHeight()}), c.expected);
    // The case without a mode goes through this comparison too, and relies on a resize to the same
    // size giving back the same pixels.
    EXPECT_EQ(ImageBytes(output), ImageBytes(CFilterResize().Resize(source, c.expected.width, c.expected.height)));
}

INSTANTIATE_TEST_SUITE_P(Modes, ProcessSizingTest,
                         ::testing::Values(ProcessCase{"AutoFit", kAutoFit, {300, 400}, {56, 75}},
                                           ProcessCase{"AutoWidth", kAutoWidth, {1000, 300}, {249, 75}},
                                           ProcessCase{"AutoHeight", kAutoHeight, {300, 400}, {100, 133}},
                                           ProcessCase{"Stretch", kStretch, {30, 40}, {100, 75}},
                                           ProcessCase{"ThinLine", kAutoFit, {1000, 1}, {100, 1}},
                                           ProcessCase{"None", kNone, {30, 40}, {30, 40}}),
                         [](const auto& param) { return param.param.name; });

TEST(ProcessSizingTest, RefusedSizeWritesNothing)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    // Auto height makes it 100 x 10000000, beyond the pixel bound.
    ASSERT_TRUE(WriteBmpFile("column.bmp", UniformImage(1, 100000, 3, 50)));
    CResize job = Job(kAutoHeight);
    const ConversionOutcome outcome = job.Process("column.bmp", "out.bmp");
    EXPECT_FALSE(outcome.Produced());
    EXPECT_NE(outcome.failureReason.find("pixel bound"), std::string::npos) << outcome.failureReason;
    // The listing still holds the source alone, so a refused conversion leaves neither an output
    // nor a partial file.
    EXPECT_EQ(directory.List(), std::vector<std::string>{"column.bmp"});
}

} // namespace

namespace {

// A source with its expected size when enlarging is switched off. The resize flag tells a picture
// that was kept from one that was reduced.
struct ShrinkCase {
    std::string name;
    unsigned modes;
    Size source;
    Size expected;
    bool resize;
};

class ShrinkOnlyTest : public ::testing::TestWithParam<ShrinkCase> {};

// Each mode looks only at the side it controls. Auto height keeps 40 x 300 because 40 is within
// the width of 100, although 300 is far above 75, and auto width likewise keeps 200 x 30. Fit
// reduces as soon as one side is over: 90 x 80 becomes 75 * 1.125 = 84.375, cut to 84, by 75.
// Stretching ignores the switch and still enlarges.
TEST_P(ShrinkOnlyTest, KeepsWhatTheModeWouldEnlarge)
{
    const ShrinkCase& c = GetParam();
    SizingSettings settings = Settings(c.modes);
    settings.shrinkOnly = true;
    const ThumbnailSize size = ComputeThumbnailSize(settings, c.source.width, c.source.height);
    EXPECT_EQ((Size{size.width, size.height}), c.expected);
    EXPECT_EQ(size.resize, c.resize);
    // Without the switch every case is resized.
    EXPECT_TRUE(ComputeThumbnailSize(Settings(c.modes), c.source.width, c.source.height).resize);
}

// The default 100 x 75 box.
INSTANTIATE_TEST_SUITE_P(Sources, ShrinkOnlyTest,
                         ::testing::Values(ShrinkCase{"FitSmallKept", kAutoFit, {40, 30}, {40, 30}, false},
                                           ShrinkCase{"FitExactBoxKept", kAutoFit, {100, 75}, {100, 75}, false},
                                           ShrinkCase{"FitLargeShrinks", kAutoFit, {400, 300}, {100, 75}, true},
                                           ShrinkCase{"FitOneSideOverShrinks", kAutoFit, {90, 80}, {84, 75}, true},
                                           ShrinkCase{"AutoWidthLowKept", kAutoWidth, {200, 30}, {200, 30}, false},
                                           ShrinkCase{"AutoWidthTallShrinks", kAutoWidth, {40, 150}, {20, 75}, true},
                                           ShrinkCase{"AutoHeightNarrowKept", kAutoHeight, {40, 300}, {40, 300}, false},
                                           ShrinkCase{"AutoHeightWideShrinks", kAutoHeight, {400, 30}, {100, 7}, true},
                                           ShrinkCase{"StretchStillEnlarges", kStretch, {40, 30}, {100, 75}, true}),
                         [](const auto& param) { return param.param.name; });

} // namespace

// The linear resampler's sizes: the derived side rounded to the nearest
// pixel from the exact ratio, never below 1.
struct RoundingCase {
    // One source and box with both answers: expected is the linear resampler's size, and classic
    // is the truncated one.
    const char* name;
    unsigned modes;
    Size box;
    Size source;
    Size expected;
    Size classic;
};
void PrintTo(const RoundingCase& c, std::ostream* out) { *out << c.name; }

class RoundedSizeTest : public ::testing::TestWithParam<RoundingCase> {};

// Both sizes come from the same settings with only the resampler changed, so a difference between
// them is due to the rounding rule alone.
TEST_P(RoundedSizeTest, DerivedSideIsRoundedAndClassicTruncates)
{
    const RoundingCase& c = GetParam();
    SizingSettings settings = Settings(c.modes, c.box.width, c.box.height);
    settings.resampler = ResamplerKind::Linear;
    const ThumbnailSize rounded = ComputeThumbnailSize(settings, c.source.width, c.source.height);
    EXPECT_TRUE(rounded.resize);
    EXPECT_FALSE(rounded.overflow);
    EXPECT_EQ((Size{rounded.width, rounded.height}), c.expected);
    settings.resampler = ResamplerKind::Classic;
    const ThumbnailSize truncated = ComputeThumbnailSize(settings, c.source.width, c.source.height);
    EXPECT_EQ((Size{truncated.width, truncated.height}), c.classic);
}

// For 6000 x 4000 the height is 160 * 4000 / 6000 = 106.67, which rounds to 107 and truncates to
// 106. An exact half goes up: 75 * 3 / 2 = 112.5 gives 113. For 4000 x 2250 the true height is
// exactly 90, but the classic path divides by a stored ratio slightly above 16 / 9 and ends at 89.
// Where the result would round to 0, as with 100 * 3 / 1000 = 0.3, one pixel is kept.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RoundedSizeTest,
    ::testing::Values(RoundingCase{"threeToTwo", kAutoFit, {160, 120}, {6000, 4000}, {160, 107}, {160, 106}},
                      RoundingCase{"justUnderFourToThree", kAutoFit, {160, 120}, {4000, 2999}, {160, 120}, {160, 119}},
                      RoundingCase{"exactSixteenToNine", kAutoFit, {160, 120}, {4000, 2250}, {160, 90}, {160, 89}},
                      RoundingCase{"autoHeightExact", kAutoHeight, {160, 120}, {4000, 2250}, {160, 90}, {160, 89}},
                      RoundingCase{"autoWidthHalfRoundsUp", kAutoWidth, {100, 75}, {3, 2}, {113, 75}, {112, 75}},
                      RoundingCase{"tallFit", kAutoFit, {160, 120}, {2999, 4000}, {90, 120}, {89, 120}},
                      RoundingCase{"fitLineWouldRoundToZero", kAutoFit, {100, 75}, {1000, 3}, {100, 1}, {100, 1}},
                      RoundingCase{"lineWouldRoundToZero", kAutoHeight, {100, 75}, {100000, 1}, {100, 1}, {100, 1}},
                      RoundingCase{"columnWouldRoundToZero", kAutoFit, {100, 75}, {1, 100000}, {1, 75}, {1, 75}}),
    [](const auto& param) { return std::string(param.param.name); });
