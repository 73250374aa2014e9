#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "image/Image.h"
#include "job/Resize.h"
#include "job/SizingStage.h"
#include "support/ImageFixtures.h"
#include "support/PhotoFixtures.h"
#include "support/TestSupport.h"

namespace {

struct Size {
    std::uint32_t width;
    std::uint32_t height;
    bool operator==(const Size&) const = default;
};
void PrintTo(const Size& size, std::ostream* out) { *out << size.width << " x " << size.height; }

SizingSettings FillSettings(Size box, ResamplerKind resampler)
{
    SizingSettings settings;
    settings.fill = true;
    settings.width = box.width;
    settings.height = box.height;
    settings.resampler = resampler;
    return settings;
}

struct CoverCase {
    const char* label;
    Size source;
    Size box;
    Size classic;
    Size linear;
};

class CoverSizeTest : public ::testing::TestWithParam<CoverCase> {};

// The size the picture is reduced to covers the box with one side equal to it.
TEST_P(CoverSizeTest, CoversTheBoxWithOneSideEqual)
{
    const CoverCase& c = GetParam();
    const ThumbnailSize classic =
        ComputeThumbnailSize(FillSettings(c.box, ResamplerKind::Classic), c.source.width, c.source.height);
    const ThumbnailSize linear =
        ComputeThumbnailSize(FillSettings(c.box, ResamplerKind::Linear), c.source.width, c.source.height);
    EXPECT_TRUE(classic.resize);
    EXPECT_EQ((Size{classic.width, classic.height}), c.classic);
    EXPECT_EQ((Size{linear.width, linear.height}), c.linear);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, CoverSizeTest,
    ::testing::Values(CoverCase{"landscapeIntoSquare", {300, 100}, {64, 64}, {192, 64}, {192, 64}},
                      CoverCase{"portraitIntoSquare", {100, 300}, {64, 64}, {64, 191}, {64, 192}},
                      CoverCase{"squareIntoWide", {120, 120}, {200, 50}, {200, 200}, {200, 200}},
                      // 75 / (4/3 as a float) truncates to 74: the box side is kept.
                      CoverCase{"exactRatio", {400, 300}, {100, 75}, {100, 75}, {100, 75}},
                      CoverCase{"onePixelHigh", {500, 1}, {40, 40}, {20000, 40}, {20000, 40}},
                      CoverCase{"onePixelBox", {300, 200}, {1, 1}, {1, 1}, {2, 1}},
                      CoverCase{"enlarging", {40, 30}, {160, 160}, {213, 160}, {213, 160}}),
    [](const ::testing::TestParamInfo<CoverCase>& param) { return std::string(param.param.label); });

TEST(CoverSizeTest, FillEnlargesWhateverShrinkOnlySays)
{
    SizingSettings settings = FillSettings({160, 160}, ResamplerKind::Linear);
    settings.shrinkOnly = true;
    const ThumbnailSize size = ComputeThumbnailSize(settings, 40, 30);
    EXPECT_EQ((Size{size.width, size.height}), (Size{213, 160}));
}

TEST(CoverSizeTest, AnEarlierModeWins)
{
    SizingSettings settings = FillSettings({100, 100}, ResamplerKind::Linear);
    settings.autoFit = true;
    EXPECT_FALSE(settings.Fills());
    const ThumbnailSize size = ComputeThumbnailSize(settings, 300, 100);
    EXPECT_EQ((Size{size.width, size.height}), (Size{100, 33}));
}

// How the source reaches the sizing stage.
enum class Path { StreamedBmp, WholeBmp, Jpeg, FastJpeg };

struct PathKind {
    Path path;
    const char* name;
};

const PathKind kPaths[] = {{Path::StreamedBmp, "StreamedBmp"},
                           {Path::WholeBmp, "WholeBmp"},
                           {Path::Jpeg, "Jpeg"},
                           {Path::FastJpeg, "FastJpeg"}};

const std::pair<ResamplerKind, const char*> kResamplers[] = {{ResamplerKind::Classic, "Classic"},
                                                             {ResamplerKind::Linear, "Linear"}};

struct FilledCase {
    const char* label;
    Size source;
    Size box;
};

const FilledCase kFilledCases[] = {
    {"landscapeIntoSquare", {300, 100}, {64, 64}}, {"portraitIntoSquare", {100, 300}, {64, 64}},
    {"squareIntoWide", {120, 120}, {200, 50}},     {"exactRatio", {400, 300}, {100, 75}},
    {"onePixelHigh", {500, 1}, {40, 40}},          {"onePixelBoxSide", {300, 200}, {1, 100}},
    {"onePixelBox", {300, 200}, {1, 1}},           {"enlarging", {40, 30}, {160, 160}},
};

// Runs a fill job on `source`, written in the path's format, and reads the BMP output back.
CImage FilledOutput(const TemporaryDirectory& folder, const CImage& source, Path path, ResamplerKind resampler,
                    Size box, CropAnchor anchor = CropAnchor::Centre, const std::vector<std::uint8_t>& exif = {})
{
    const bool jpeg = path == Path::Jpeg || path == Path::FastJpeg;
    const std::string input = folder.File(jpeg ? "in.jpg" : "in.bmp");
    if (jpeg)
        WriteBytes(input, TaggedJpeg(source, exif, {}));
    else
        EXPECT_TRUE(WriteBmpFile(input, source));
    // Auto-crop reads the whole picture; a random picture has no margins to trim.
    CResize job(false, false, false, false, path == Path::WholeBmp, box.width, box.height, 90, false);
    job.SetFill(true, anchor);
    job.SetResampler(resampler);
    job.SetFastJpeg(path == Path::FastJpeg);
    job.SetAutoOrient(true);
    const ConversionOutcome outcome = job.Process(input, folder.File("out.bmp"));
    EXPECT_EQ(outcome.failureReason, "");
    if (outcome.writtenFiles.size() != 1)
        return {};
    CImage output = ReadBmpFile(outcome.writtenFiles[0]);
    std::filesystem::remove(outcome.writtenFiles[0]); // the next run writes the same name
    return output;
}

TEST(FillOutputTest, IsExactlyTheBoxOnEveryPathAndResampler)
{
    TemporaryDirectory folder;
    for (const FilledCase& c : kFilledCases)
        for (const PathKind& path : kPaths)
            for (const auto& [resampler, resamplerName] : kResamplers) {
                SCOPED_TRACE(std::string(c.label) + " " + path.name + " " + resamplerName);
                const CImage output = FilledOutput(folder, RandomImage(c.source.width, c.source.height, 3, 7),
                                                   path.path, resampler, c.box);
                EXPECT_EQ((Size{output.GetWidth(), output.GetHeight()}), c.box);
            }
}

// A picture whose left half is black and right half white, shown with
// orientation 6 (turned a quarter clockwise): displayed, the top is black
// and the bottom white.
TEST(FillOutputTest, FillsTheBoxInDisplayedTerms)
{
    TemporaryDirectory folder;
    CImage stored = UniformImage(240, 80, 3, 255);
    for (std::uint32_t y = 0; y < 80; ++y)
        for (std::uint32_t x = 0; x < 120; ++x)
            std::fill_n(stored.PixelAt(x, y), 3, std::uint8_t{0});
    for (const PathKind& path : {kPaths[2], kPaths[3]})
        for (const auto& [resampler, resamplerName] : kResamplers) {
            SCOPED_TRACE(std::string(path.name) + " " + resamplerName);
            const CImage output =
                FilledOutput(folder, stored, path.path, resampler, {60, 30}, CropAnchor::Centre, ExifPayload(6, false));
            ASSERT_EQ((Size{output.GetWidth(), output.GetHeight()}), (Size{60, 30}));
            // The displayed picture is 80 x 240, covering 60 x 30 at 60 x 180:
            // the middle 30 rows straddle the black-white border.
            EXPECT_LT(output.PixelAt(30, 29)[0], 64); // top row, black
            EXPECT_GT(output.PixelAt(30, 0)[0], 192); // bottom row, white
        }
}

// A saturated, textured disc in the left third of a grey landscape: fill
// into a square keeps it with attention, and loses it with the centre.
TEST(FillOutputTest, AttentionKeepsAnOffCentreSubject)
{
    TemporaryDirectory folder;
    CImage picture = UniformImage(300, 100, 3, 128);
    for (std::uint32_t y = 0; y < 100; ++y)
        for (std::uint32_t x = 0; x < 300; ++x) {
            const int dx = static_cast<int>(x) - 50;
            const int dy = static_cast<int>(y) - 50;
            if (dx * dx + dy * dy > 35 * 35)
                continue;
            std::uint8_t* pixel = picture.PixelAt(x, y);
            pixel[0] = 230;
            pixel[1] = (x / 4 + y / 4) % 2 ? 210 : 30; // red and yellow checks
            pixel[2] = 20;
        }
    // The disc's pixels, strongly coloured where the background is grey.
    const auto discPixels = [](const CImage& image) {
        int count = 0;
        for (std::uint32_t y = 0; y < image.GetHeight(); ++y)
            for (std::uint32_t x = 0; x < image.GetWidth(); ++x) {
                const std::uint8_t* pixel = image.PixelAt(x, y);
                count += pixel[0] - pixel[2] > 100;
            }
        return count;
    };
    // Not the whole-picture path: its auto-crop would trim the grey away.
    for (const PathKind& path : {kPaths[0], kPaths[2]})
        for (const auto& [resampler, resamplerName] : kResamplers) {
            SCOPED_TRACE(std::string(path.name) + " " + resamplerName);
            const CImage attention = FilledOutput(folder, picture, path.path, resampler, {50, 50}, CropAnchor::Attention);
            const CImage centre = FilledOutput(folder, picture, path.path, resampler, {50, 50}, CropAnchor::Centre);
            // The disc, 70 pixels across at full size, is about 35 x 35 here.
            EXPECT_GT(discPixels(attention), 600);
            EXPECT_EQ(discPixels(centre), 0);
        }
}

} // namespace
