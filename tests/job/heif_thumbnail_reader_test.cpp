#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "formats/FormatTable.h"
#include "job/HeifThumbnailReader.h"
#include "job/Resize.h"
#include "support/TestSupport.h"

namespace {

// phone.heic is 640 x 480 with a 240 x 180 thumbnail item.
struct Case {
    const char* name;
    bool fast;
    std::uint32_t boxWidth;
    std::uint32_t boxHeight;
    std::uint32_t readWidth; // what the reader delivers
    bool decided;            // the thumbnail size comes from the primary image's size
};

const Case kCases[] = {
    {"fast, box a quarter of the thumbnail", true, 100, 75, 240, true},
    {"fast, box exactly half the thumbnail", true, 120, 90, 240, true},
    {"fast, box above half the thumbnail", true, 121, 91, 640, false},
    {"exact mode reads the primary image", false, 100, 75, 640, false},
};

TEST(HeifThumbnailReader, StoredThumbnailOnlyInFastModeAndWhenTwiceTheBox)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SizingSettings sizing;
        sizing.autoFit = true;
        sizing.width = c.boxWidth;
        sizing.height = c.boxHeight;
        std::optional<ThumbnailSize> decided;
        const LoadedImage image = ReadHeifForThumbnail(sizing, c.fast, TestDataPath("modern/phone.heic"), decided);
        ASSERT_TRUE(image) << LastCodecFailure().reason;
        EXPECT_EQ(image.width, c.readWidth);
        ASSERT_EQ(decided.has_value(), c.decided);
        if (c.decided) {
            EXPECT_EQ(decided->width, c.boxWidth);
            EXPECT_EQ(decided->height, c.boxHeight);
        }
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
