// Which picture of a camera RAW file a job reads (the embedded preview, the
// full picture at half size or whole) and the thumbnail size it keeps, on the
// DNG fixtures of tests/data/make_raw_fixtures.py: 96 x 64 mosaics of a known
// picture, the preview ones with a flat-coloured preview of the same size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "formats/FormatTable.h"
#include "image/Image.h"
#include "job/RawThumbnailReader.h"
#include "job/Resize.h"
#include "support/TestSupport.h"

namespace {

constexpr std::uint8_t kPreviewColour[3] = {40, 160, 220};

// The centre pixel is the preview's colour (which the known picture has
// nowhere).
bool ShowsPreview(const CImage& image)
{
    const std::uint8_t* pixel =
        image.GetData() + (std::size_t(image.GetHeight() / 2) * image.GetWidth() + image.GetWidth() / 2) *
                              image.GetChannels();
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(pixel[c]) - kPreviewColour[c]) > 6)
            return false;
    return true;
}

struct Case {
    const char* name;
    const char* file;
    bool fast;
    std::uint32_t boxWidth;
    std::uint32_t boxHeight;
    bool preview;            // the preview was read, not the sensor data
    std::uint32_t readWidth; // what the reader delivers, in stored terms
    std::uint8_t orientation;
    std::uint32_t decidedWidth; // 0: the sizing stage decides from what was read
    std::uint32_t decidedHeight;
};

// A 40 x 30 box fits 96 x 64 into 40 x 26: the preview (96 x 64) is at least
// twice that, and so is the picture, which is then read at half size and
// halved once more down to at least the thumbnail. 60 x 45 fits it into
// 60 x 40, which neither is twice.
const Case kCases[] = {
    {"fast, preview twice the thumbnail", "preview.dng", true, 40, 30, true, 48, 1, 40, 26},
    {"fast, bitmap preview", "preview_bitmap.dng", true, 40, 30, true, 48, 1, 40, 26},
    {"fast, preview below twice the thumbnail", "preview.dng", true, 60, 45, false, 96, 1, 0, 0},
    {"fast, no preview: half size", "mosaic.dng", true, 40, 30, false, 48, 1, 40, 26},
    {"exact mode: half size, never the preview", "preview.dng", false, 40, 30, false, 48, 1, 40, 26},
    {"exact mode, thumbnail above half: whole", "mosaic.dng", false, 60, 45, false, 96, 1, 0, 0},
    // Turned 6: the displayed 64 x 96 fits into 20 x 30, stored 30 x 20.
    {"fast, turned file's preview", "preview_o6.dng", true, 40, 30, true, 48, 6, 30, 20},
    {"exact mode, turned file at half size", "mosaic_o6.dng", false, 40, 30, false, 48, 6, 30, 20},
    // The file says 6, its JPEG preview 8: the preview is shown its own way.
    {"fast, preview with an orientation of its own", "preview_own_o8.dng", true, 40, 30, true, 48, 8, 30, 20},
    {"exact mode, the file's own orientation", "preview_own_o8.dng", false, 40, 30, false, 48, 6, 30, 20},
};

TEST(RawThumbnailReader, PictureReadForEachModeAndBox)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SizingSettings sizing;
        sizing.autoFit = true;
        sizing.width = c.boxWidth;
        sizing.height = c.boxHeight;
        std::vector<StreamedThumbnail> thumbnails;
        PictureMetadata metadata;
        ASSERT_TRUE(ReadRawForThumbnail({sizing}, c.fast, true, TestDataPath(std::string("raw/") + c.file), thumbnails,
                                        metadata))
            << LastCodecFailure().reason;
        ASSERT_EQ(thumbnails.size(), 1u);
        const CImage& image = thumbnails[0].image;
        const std::optional<ThumbnailSize>& decided = thumbnails[0].decidedSize;
        EXPECT_EQ(ShowsPreview(image), c.preview);
        EXPECT_EQ(image.GetWidth(), c.readWidth);
        EXPECT_EQ(metadata.orientation, c.orientation);
        ASSERT_EQ(decided.has_value(), c.decidedWidth != 0);
        if (decided) {
            EXPECT_EQ(decided->width, c.decidedWidth);
            EXPECT_EQ(decided->height, c.decidedHeight);
        }
    }
}

TEST(RawThumbnailReader, DamagedFileGivesItsReason)
{
    SizingSettings sizing;
    sizing.autoFit = true;
    sizing.width = 40;
    sizing.height = 30;
    std::vector<StreamedThumbnail> thumbnails;
    PictureMetadata metadata;
    ClearCodecFailure();
    EXPECT_FALSE(ReadRawForThumbnail({sizing}, false, true, TestDataPath("raw/cut.dng"), thumbnails, metadata));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::Truncated);
    // The preview lies before the damage: fast mode still has a picture.
    ClearCodecFailure();
    ASSERT_TRUE(ReadRawForThumbnail({sizing}, true, true, TestDataPath("raw/cut.dng"), thumbnails, metadata))
        << LastCodecFailure().reason;
    ASSERT_EQ(thumbnails.size(), 1u);
    EXPECT_TRUE(ShowsPreview(thumbnails[0].image));
}

TEST(RawThumbnailReader, JobOutputsHaveOneSizeInBothModesAndAreTurned)
{
    TemporaryDirectory directory;
    const ImageFormat* png = FindImageFormat(ImageFormatId::Png);
    for (const char* file : {"preview.dng", "preview_o6.dng"}) {
        const bool turned = std::string(file) == "preview_o6.dng";
        for (const bool fast : {false, true}) {
            SCOPED_TRACE(std::string(file) + (fast ? " fast" : " exact"));
            CResize job(false, false, true, false, false, 40, 30, 75, false);
            job.SetFastJpeg(fast);
            job.SetAutoOrient(true);
            const std::string output = directory.File(std::string(fast ? "fast_" : "exact_") + file + ".png");
            const ConversionOutcome outcome = job.Process(TestDataPath(std::string("raw/") + file), output);
            ASSERT_EQ(outcome.writtenFiles.size(), 1u) << outcome.failureReason;
            EXPECT_EQ(png->getWidth(output), turned ? 20 : 40);
            EXPECT_EQ(png->getHeight(output), turned ? 30 : 26);
        }
    }
}

} // namespace
