/*
 * Converts one source to several boxes in a single run and checks the outputs against separate
 * runs that each make one box. PrepareSource supplies the picture, MakeJob builds both kinds of
 * job from the same settings, and RunSeveral names the outputs and returns what the job reports
 * about them. Comparing whole files catches a difference in pixels as well as in encoding. Fast
 * JPEG reading is the exception, where only the largest box has to match exactly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "job/Resize.h"
#include "support/ImageFixtures.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Three boxes, the largest not first, so that no output can lean on order.
const std::vector<OutputBox> kBoxes = {{160, 120}, {400, 300}, {48, 48}};

// A smooth picture with detail, so that lossy sources keep their halvings
// honest and every box differs.
CImage GradientPicture(std::uint32_t width, std::uint32_t height)
{
    CImage picture = RandomImage(width, height, 3, 7);
    std::uint8_t* data = picture.GetData();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // The pixel index is widened before it is multiplied, and the rows follow each other
            // without padding, three bytes to a pixel.
            std::uint8_t* pixel = data + (std::size_t{y} * width + x) * 3;
            // The noise is at most 255 / 8 = 31 and the ramp at most 199, so the sum of 230 fits
            // in a byte and the gradient never wraps round. The third channel keeps its full
            // noise.
            pixel[0] = static_cast<std::uint8_t>((pixel[0] / 8) + x * 200 / width);
            pixel[1] = static_cast<std::uint8_t>((pixel[1] / 8) + y * 200 / height);
        }
    return picture;
}

// The source of one reader: written here in its format, or a committed fixture.
struct SourceCase {
    const char* name;
    const char* fileName;
    bool committed;
};

// Two tests below pick entries by position, the JPEG as number 0 and the PNG as number 1, so new
// sources belong at the end.
const SourceCase kSources[] = {
    {"jpeg", "source.jpg", false},  {"png", "source.png", false},
    {"tiff", "source.tif", false},  {"webp", "source.webp", false},
    {"bmp", "source.bmp", false},   {"tga", "source.tga", false},
    {"gif", "modern/plain.gif", true}, {"heic", "modern/phone.heic", true},
    {"avif", "modern/rgb.avif", true},
};

// Returns the path of a source that is ready to read. A committed fixture is used where it lies,
// and the others are written into the test's own directory.
std::string PrepareSource(const SourceCase& source, const TemporaryDirectory& directory)
{
    if (source.committed)
        return TestDataPath(source.fileName);
    const std::string path = directory.File(source.fileName);
    // At 1200 x 900 the picture is larger than each of the boxes, so every output is a reduction.
    // Its 4:3 shape matches two boxes and not the square one.
    const CImage picture = GradientPicture(1200, 900);
    const ImageFormat* format = FindFormatForWriting(path);
    // The fatal ASSERT macros need a function that returns void, so this one records the failure
    // and then guards the pointer itself.
    EXPECT_NE(format, nullptr);
    if (format) {
        EXPECT_TRUE(format->save(path, picture.GetWidth(), picture.GetHeight(), picture.GetBitsPerPixel(),
                                 picture.GetData(), 90));
    }
    return path;
}

// How each run is set up besides its boxes.
struct JobCase {
    const char* name;
    ResamplerKind resampler;
    bool autoCrop;
    bool fast;
    // Cover each box and crop to it, on the reduced picture.
    bool fill;
};

// Fast reading is off in all of these because its smaller outputs need not match a single run. The
// first entry also serves as the plain job of the format test.
const JobCase kJobs[] = {
    {"default", ResamplerKind::Linear, false, false, false},
    {"classic", ResamplerKind::Classic, false, false, false},
    {"wholePicture", ResamplerKind::Linear, true, false, false},
    {"wholePictureClassic", ResamplerKind::Classic, true, false, false},
    {"fill", ResamplerKind::Linear, false, false, true},
    {"fillClassic", ResamplerKind::Classic, false, false, true},
};

// Fitting inside the box and filling it exclude each other here, so the constructor's fit switch
// is on exactly when fill is off.
std::unique_ptr<CResize> MakeJob(const JobCase& c, OutputBox box)
{
    auto job = std::make_unique<CResize>(false, false, !c.fill, false, c.autoCrop, box.width, box.height, 80, false);
    job->SetResampler(c.resampler);
    job->SetAutoOrient(true);
    job->SetFastJpeg(c.fast);
    job->SetFill(c.fill);
    return job;
}

// Makes every box in one run, naming each output by its box.
std::vector<OutputPicture> RunSeveral(CResize& job, const std::string& source, const TemporaryDirectory& directory,
                                      const std::vector<ImageFormatId>& formats)
{
    // The job asks for a name per planned picture. Box and extension together keep the names apart
    // within a run, for instance several-48x48.png.
    const ConversionOutcome outcome = job.Process(source, formats, [&](const OutputPicture& planned) {
        return CollisionName{directory.File("several-" + std::to_string(planned.boxWidth) + "x" +
                                            std::to_string(planned.boxHeight) + "." +
                                            FindImageFormat(planned.format)->extensions[0]),
                             0};
    });
    EXPECT_EQ(outcome.failureReason, "");
    // Every picture the job reports must have a written file behind it, so callers can open the
    // returned paths.
    EXPECT_EQ(outcome.writtenFiles.size(), outcome.pictures.size());
    return outcome.pictures;
}

class SeveralSizesTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SeveralSizesTest, EachOutputIsTheSingleRunsByteForByte)
{
    const SourceCase& source = GetParam();
    TemporaryDirectory directory;
    const std::string path = PrepareSource(source, directory);
    for (const JobCase& c : kJobs) {
        SCOPED_TRACE(c.name);
        // The box given here only satisfies the constructor, and the list set on the next line
        // names all the sizes wanted.
        const std::unique_ptr<CResize> several = MakeJob(c, kBoxes.front());
        several->SetBoxes(kBoxes);
        const std::vector<OutputPicture> pictures = RunSeveral(*several, path, directory, {ImageFormatId::Png});
        // The count is checked with a fatal assertion because the loop indexes pictures by box.
        ASSERT_EQ(pictures.size(), kBoxes.size());
        for (std::size_t at = 0; at < kBoxes.size(); ++at) {
            SCOPED_TRACE(at);
            // Results come in the order of the box list, not by size, although the largest box is
            // in the middle.
            EXPECT_EQ(pictures[at].boxWidth, kBoxes[at].width);
            EXPECT_EQ(pictures[at].boxHeight, kBoxes[at].height);
            EXPECT_EQ(pictures[at].format, ImageFormatId::Png);
            const std::unique_ptr<CResize> single = MakeJob(c, kBoxes[at]);
            const std::string singleName = directory.File("single.png");
            ASSERT_TRUE(single->Process(path, singleName).Produced());
            EXPECT_EQ(ReadBytes(pictures[at].path), ReadBytes(singleName));
            const ImageFormat* png = FindImageFormat(ImageFormatId::Png);
            const LoadedImage written = png->load(pictures[at].path);
            ASSERT_TRUE(written);
            // The reported size must be that of the picture and not of its box: 1200 x 900 fitted
            // into 48 x 48 gives 48 x 36.
            EXPECT_EQ(pictures[at].width, written.width);
            EXPECT_EQ(pictures[at].height, written.height);
            EXPECT_LE(written.width, kBoxes[at].width);
            EXPECT_LE(written.height, kBoxes[at].height);
            // Filling crops to the box, so both sides must be met exactly, not just kept within
            // it.
            if (c.fill) {
                EXPECT_EQ(written.width, kBoxes[at].width);
                EXPECT_EQ(written.height, kBoxes[at].height);
            }
            // A conversion does not replace an existing file, so the name has to be free again
            // before the next single run.
            std::filesystem::remove(singleName);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, SeveralSizesTest, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<SourceCase>& item) { return std::string(item.param.name); });

// Fast reading picks its reduction for the largest box, so the largest
// output is the single fast run's; the smaller ones only keep their sizes.
TEST(SeveralSizes, FastReadingKeepsTheLargestExact)
{
    TemporaryDirectory directory;
    const std::string path = PrepareSource(kSources[0], directory);
    // The fourth value switches fast reading on, which none of the shared job cases does.
    const JobCase fast{"fast", ResamplerKind::Linear, false, true, false};
    const std::unique_ptr<CResize> several = MakeJob(fast, kBoxes.front());
    several->SetBoxes(kBoxes);
    const std::vector<OutputPicture> pictures = RunSeveral(*several, path, directory, {ImageFormatId::Png});
    ASSERT_EQ(pictures.size(), kBoxes.size());
    for (std::size_t at = 0; at < kBoxes.size(); ++at) {
        SCOPED_TRACE(at);
        const std::unique_ptr<CResize> single = MakeJob(fast, kBoxes[at]);
        const std::string singleName = directory.File("single" + std::to_string(at) + ".png");
        ASSERT_TRUE(single->Process(path, singleName).Produced());
        const LoadedImage alone = FindImageFormat(ImageFormatId::Png)->load(singleName);
        ASSERT_TRUE(alone);
        EXPECT_EQ(pictures[at].width, alone.width);
        EXPECT_EQ(pictures[at].height, alone.height);
        // Position 1 is the 400 x 300 box, the largest. This number has to follow if the list of
        // boxes is reordered.
        if (at == 1) {
            EXPECT_EQ(ReadBytes(pictures[at].path), ReadBytes(singleName));
        }
    }
}

// Every box in every format, each format at its own quality: the same bytes
// as a single run of that box, format and quality.
TEST(SeveralSizes, EveryBoxInEveryFormat)
{
    TemporaryDirectory directory;
    const std::string path = PrepareSource(kSources[1], directory);
    const JobCase plain = kJobs[0];
    // WebP comes first so that the front picture is the WebP of the first box, which the last
    // check of this test relies on.
    const std::vector<ImageFormatId> formats = {ImageFormatId::WebP, ImageFormatId::Jpeg};
    const std::unique_ptr<CResize> several = MakeJob(plain, kBoxes.front());
    several->SetBoxes(kBoxes);
    several->SetFormatQuality(ImageFormatId::WebP, 50);
    const std::vector<OutputPicture> pictures = RunSeveral(*several, path, directory, formats);
    ASSERT_EQ(pictures.size(), kBoxes.size() * formats.size());
    for (std::size_t at = 0; at < pictures.size(); ++at) {
        // Outputs go box by box with the formats inside. With two formats, output 3 is box 3 / 2 =
        // 1 and format 3 % 2 = 1, the JPEG at 400 x 300.
        const OutputBox box = kBoxes[at / formats.size()];
        const ImageFormatId format = formats[at % formats.size()];
        SCOPED_TRACE(pictures[at].path);
        EXPECT_EQ(pictures[at].format, format);
        EXPECT_EQ(pictures[at].boxWidth, box.width);
        const std::unique_ptr<CResize> single = MakeJob(plain, box);
        // Only WebP has a quality of its own. JPEG falls back to the job's 80 in the combined run,
        // so its single run must be left alone.
        if (format == ImageFormatId::WebP)
            single->SetFormatQuality(ImageFormatId::WebP, 50);
        const std::string singleName =
            directory.File(std::string("single.") + FindImageFormat(format)->extensions[0]);
        ASSERT_TRUE(single->Process(path, singleName).Produced());
        EXPECT_EQ(ReadBytes(pictures[at].path), ReadBytes(singleName));
        std::filesystem::remove(singleName);
    }
    // The quality of each format is its own: the WebP at 50 differs from one at the job's 80.
    const std::unique_ptr<CResize> job80 = MakeJob(plain, kBoxes.front());
    const std::string at80 = directory.File("q80.webp");
    ASSERT_TRUE(job80->Process(path, at80).Produced());
    // If the setting of 50 were ignored, both sides of all the comparisons above could still
    // agree. This check shows that it changes the file.
    EXPECT_NE(ReadBytes(pictures.front().path), ReadBytes(at80));
}

} // namespace
