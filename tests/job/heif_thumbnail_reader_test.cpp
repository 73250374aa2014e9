#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "formats/FormatTable.h"
#include "image/Image.h"
#include "job/HeifThumbnailReader.h"
#include "job/Resize.h"
#include "support/TestSupport.h"

namespace {

// phone.heic is 640 x 480 with a 240 x 180 thumbnail item. The picture read
// comes halved while read, short of the box: the stored thumbnail's 240
// halves to 120 for a box of 100, the primary image's 640 to 160.
struct Case {
    const char* name;
    bool fast;
    std::uint32_t boxWidth;
    std::uint32_t boxHeight;
    std::uint32_t readWidth; // what the reader delivers, halved
};

const Case kCases[] = {
    {"fast, box a quarter of the thumbnail", true, 100, 75, 120},
    {"fast, box exactly half the thumbnail", true, 120, 90, 240},
    {"fast, box above half the thumbnail", true, 121, 91, 160},
    {"exact mode reads the primary image", false, 100, 75, 160},
};

TEST(HeifThumbnailReader, StoredThumbnailOnlyInFastModeAndWhenTwiceTheBox)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SizingSettings sizing;
        sizing.autoFit = true;
        sizing.width = c.boxWidth;
        sizing.height = c.boxHeight;
        std::vector<StreamedThumbnail> thumbnails;
        PictureMetadata metadata;
        ASSERT_TRUE(ReadHeifForThumbnail({sizing}, c.fast, true, TestDataPath("modern/phone.heic"), thumbnails,
                                         metadata))
            << LastCodecFailure().reason;
        ASSERT_EQ(thumbnails.size(), 1u);
        const CImage& image = thumbnails[0].image;
        const std::optional<ThumbnailSize>& decided = thumbnails[0].decidedSize;
        EXPECT_EQ(image.GetWidth(), c.readWidth);
        EXPECT_EQ(image.GetHeight(), c.readWidth * 3 / 4);
        // Whichever picture was read, the thumbnail's size is the primary
        // image's fitted in the box (4:3, so the box's width decides).
        ASSERT_TRUE(decided.has_value());
        EXPECT_EQ(decided->width, c.boxWidth);
        EXPECT_EQ(decided->height, c.boxWidth * 3 / 4);
    }
}

TEST(HeifThumbnailReader, FastThumbnailHasTheSizeOfTheExactOne)
{
    TemporaryDirectory directory;
    for (const bool fast : {false, true}) {
        CResize job(false, false, true, false, false, 100, 75, 75, false);
        job.SetFastJpeg(fast);
        const std::string output = directory.File(fast ? "fast.png" : "exact.png");
        const ConversionOutcome outcome = job.Process(TestDataPath("modern/phone.heic"), output);
        ASSERT_EQ(outcome.writtenFiles.size(), 1u) << outcome.failureReason;
        const ImageFormat* png = FindImageFormat(ImageFormatId::Png);
        EXPECT_EQ(png->getWidth(output), 100);
        EXPECT_EQ(png->getHeight(output), 75);
    }
}

} // namespace
