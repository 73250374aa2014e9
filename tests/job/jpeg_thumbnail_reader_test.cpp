/*
 * Compares the thumbnail a job makes from a JPEG, byte for byte, with the one
 * WholePictureThumbnail makes from the same file and job, under both resamplers. Each case writes
 * a random picture as a JPEG into a temporary working directory, runs the job to a BMP and reads
 * that back. A separate test cuts a file short and expects a reason and no output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "formats/Bmp.h"
#include "formats/Jpeg.h"
#include "job/Resize.h"
#include "job/SizingStage.h"
#include "support/ImageFixtures.h"
#include "support/TestSupport.h"
#include "support/WholePictureThumbnail.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct ReaderCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerPixel;
    bool autoWidth;
    bool autoHeight;
    bool autoFit;
    bool stretch;
    bool forceRGBA;
};
void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

class JpegThumbnailReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(JpegThumbnailReaderTest, ThumbnailIsBitExactToResizingTheWholePicture)
{
    const ReaderCase& c = GetParam();
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    // The depth gives the channel count: 24 bits make 3 channels, 8 make 1.
    const CImage source = RandomImage(c.width, c.height, c.bitsPerPixel / 8, c.width + c.height);
    ASSERT_TRUE(SaveJPEG("photo.jpg", c.width, c.height, c.bitsPerPixel, source.GetData(), 80));

    for (const ResamplerKind resampler : {ResamplerKind::Classic, ResamplerKind::Linear}) {
        SCOPED_TRACE(static_cast<int>(resampler));
        CResize job(c.autoWidth, c.autoHeight, c.autoFit, c.stretch, false, 100, 75, 75, c.forceRGBA);
        job.SetResampler(resampler);
        const ConversionOutcome outcome = job.Process("photo.jpg", "thumb.bmp");
        ASSERT_TRUE(outcome.Produced()) << outcome.failureReason;
        // Both sides start from the JPEG on disk, not from the random source, so the loss at
        // quality 80 is in both and cannot cause a difference.
        EXPECT_EQ(ImageBytes(ReadBmpFile("thumb.bmp")), ImageBytes(WholePictureThumbnail(job, "photo.jpg")));
        // Frees the name, so the second resampler's comparison cannot read the first one's output.
        std::filesystem::remove("thumb.bmp");
    }
}

// Against the 100 x 75 box, 803 x 601 shrinks and 40 x 30 grows, while the stretched 2001 x 80
// shrinks about twentyfold across but hardly at all down.
INSTANTIATE_TEST_SUITE_P(
    Modes, JpegThumbnailReaderTest,
    ::testing::Values(ReaderCase{"fit", 803, 601, 24, false, false, true, false, false},
                      ReaderCase{"fitTall", 301, 1203, 24, false, false, true, false, false},
                      ReaderCase{"autoWidth", 803, 601, 24, true, false, false, false, false},
                      ReaderCase{"autoHeight", 803, 601, 24, false, true, false, false, false},
                      ReaderCase{"stretch", 517, 389, 24, false, false, false, true, false},
                      ReaderCase{"grey", 517, 389, 8, false, false, true, false, false},
                      ReaderCase{"forcedToRGBA", 517, 389, 24, false, false, true, false, true},
                      ReaderCase{"greyForcedToRGBA", 517, 389, 8, false, false, true, false, true},
                      ReaderCase{"keepSize", 67, 45, 24, false, false, false, false, false},
                      ReaderCase{"enlarged", 40, 30, 24, false, false, true, false, false},
                      ReaderCase{"acrossOnly", 2001, 80, 24, false, false, false, true, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(JpegThumbnailReaderTest, DamagedFileGivesTheLibrarysReason)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    const CImage source = RandomImage(64, 48, 3, 5);
    ASSERT_TRUE(SaveJPEG("photo.jpg", 64, 48, 24, source.GetData(), 80));
    const Bytes file = ReadBytes("photo.jpg");
    // Thirty bytes keep the JPEG's opening marker but are too few to hold its tables and picture
    // data.
    WriteBytes("cut.jpg", Bytes(file.begin(), file.begin() + 30));
    CResize job(false, false, true, false, false, 100, 75, 75, false);
    const ConversionOutcome outcome = job.Process("cut.jpg", "thumb.bmp");
    EXPECT_FALSE(outcome.Produced());
    EXPECT_FALSE(outcome.failureReason.empty());
    EXPECT_FALSE(std::filesystem::exists("thumb.bmp"));
}

} // namespace
