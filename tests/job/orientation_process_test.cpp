/*
 * Runs whole resize jobs on JPEG, PNG and TIFF files that carry an orientation tag and checks that
 * the written PNG is turned upright, or left as stored when turning is off. The parameterised
 * tests build a picture, wrap it in a tagged file, let CResize::Process convert it and load the
 * PNG back. The expected picture comes from decoding the same file bytes, so JPEG loss falls on
 * both sides and the bytes can be compared exactly. Files go by relative names, so the temporary
 * working directory must be in place before anything is written.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/Jpeg.h"
#include "formats/PngDecoder.h"
#include "formats/Tiff.h"
#include "image/FilterResize.h"
#include "job/Resize.h"
#include "support/ImageFixtures.h"
#include "support/PhotoFixtures.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Source { Jpeg, Png, Tiff };

struct SourceKind {
    Source source;
    const char* name;
    const char* fileName;
};

const SourceKind kSources[] = {
    {Source::Jpeg, "Jpeg", "photo.jpg"}, {Source::Png, "Png", "photo.png"}, {Source::Tiff, "Tiff", "photo.tif"}};

// A smooth picture, so JPEG keeps it close and every pixel differs from its
// mirror images.
CImage StoredPicture(std::uint32_t width, std::uint32_t height)
{
    CImage image;
    image.Allocate(width, height, 3);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* pixel = image.PixelAt(x, y);
            // Dividing by the width keeps the value within a byte: at width 24 the last column
            // gives 23 * 255 / 24 = 244.
            pixel[0] = static_cast<std::uint8_t>(x * 255 / width);
            pixel[1] = static_cast<std::uint8_t>(y * 255 / height);
            pixel[2] = static_cast<std::uint8_t>((x + 2 * y) % 256);
        }
    return image;
}

Bytes TaggedFile(Source source, const CImage& stored, std::uint8_t orientation)
{
    switch (source) {
    // The flag follows the parity of the orientation, the opposite way round for PNG, so a run
    // over 1 to 8 gives both formats both values of it.
    case Source::Jpeg: return TaggedJpeg(stored, ExifPayload(orientation, orientation % 2 == 0), {});
    case Source::Png: return TaggedPng(stored, ExifPayload(orientation, orientation % 2 == 1), {});
    case Source::Tiff: return TaggedTiff(stored, orientation, {});
    }
    return {};
}

// Hands the pixel buffer over to the returned image: release() gives up ownership, so the buffer
// has one owner. A failed load gives an empty image, which then fails the caller's comparison
// instead of crashing here.
CImage ToImage(LoadedImage loaded)
{
    CImage image;
    if (loaded)
        image.Attach(loaded.pixels.release(), loaded.width, loaded.height, loaded.bitsPerPixel / 8,
                     loaded.bitsPerPixel, false);
    return image;
}

// The stored picture as the reader delivers it, checking the tag came along.
CImage DecodedStored(Source source, const Bytes& file, std::uint8_t orientation)
{
    LoadedImage loaded = source == Source::Jpeg  ? DecodeJPEG(file.data(), file.size())
                         : source == Source::Png ? DecodePNG(file.data(), file.size())
                                                 : DecodeTIFF(file.data(), file.size());
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning an
    // image cannot do.
    EXPECT_EQ(loaded.orientation, orientation);
    return ToImage(std::move(loaded));
}

// With autoFit off no sizing mode is on and the box has no effect: a 24 x 16 picture keeps its
// size under a box of 100.
std::unique_ptr<CResize> Job(bool autoFit, std::uint32_t box, bool autoOrient)
{
    auto job = std::make_unique<CResize>(false, false, autoFit, false, false, box, box, 75, false);
    job->SetAutoOrient(autoOrient);
    return job;
}

class OrientationProcessTest : public ::testing::TestWithParam<SourceKind> {
protected:
    // The order matters: cwd is built from directory's path, and it is destroyed first, while the
    // directory still exists.
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd{directory.Path()};
};

TEST_P(OrientationProcessTest, KeptSizeShowsTheUprightPicture)
{
    const SourceKind& kind = GetParam();
    const CImage stored = StoredPicture(24, 16);
    for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const Bytes file = TaggedFile(kind.source, stored, orientation);
        WriteBytes(kind.fileName, file);
        // A new name for each round, because a job does not replace an existing output.
        const std::string output = "out" + std::to_string(orientation) + ".png";
        ASSERT_TRUE(Job(false, 100, true)->Process(kind.fileName, output).Produced());
        const CImage expected = DisplayedFromStored(DecodedStored(kind.source, file, orientation), orientation);
        const CImage written = ToImage(LoadPNG(output));
        // Orientations 5 to 8 swap the sides, so 24 x 16 is shown as 16 x 24. Both shapes have the
        // same number of bytes, so the width needs its own check.
        EXPECT_EQ(written.GetWidth(), orientation >= 5 ? 16u : 24u);
        EXPECT_EQ(ImageBytes(written), ImageBytes(expected));
    }
}

TEST_P(OrientationProcessTest, ThumbnailIsTheStoredPictureSizedForTheSwappedBoxThenTurned)
{
    const SourceKind& kind = GetParam();
    const CImage stored = StoredPicture(60, 40);
    for (std::uint8_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const Bytes file = TaggedFile(kind.source, stored, orientation);
        WriteBytes(kind.fileName, file);
        const std::string output = "out" + std::to_string(orientation) + ".png";
        ASSERT_TRUE(Job(true, 30, true)->Process(kind.fileName, output).Produced());
        const bool sideways = orientation >= 5;
        // Displayed 60 x 40 fits as 30 x 20; displayed 40 x 60 as 20 x 30.
        // Either way the stored 60 x 40 picture is sized to 30 x 20 first.
        const CImage sized = CFilterResize().Resize(DecodedStored(kind.source, file, orientation), 30, 20);
        const CImage written = ToImage(LoadPNG(output));
        EXPECT_EQ(written.GetWidth(), sideways ? 20u : 30u);
        EXPECT_EQ(written.GetHeight(), sideways ? 30u : 20u);
        // An exact match also fixes the order of the steps: sizing after the turn could round
        // differently.
        EXPECT_EQ(ImageBytes(written), ImageBytes(DisplayedFromStored(sized, orientation)));
    }
}

TEST_P(OrientationProcessTest, SwitchedOffKeepsTheStoredPicture)
{
    const SourceKind& kind = GetParam();
    const CImage stored = StoredPicture(24, 16);
    // A mirror, a half turn, a flip and a quarter turn; the last would also swap the sides if it
    // were applied.
    for (std::uint8_t orientation : {2, 3, 4, 6}) {
        const Bytes file = TaggedFile(kind.source, stored, orientation);
        WriteBytes(kind.fileName, file);
        ASSERT_TRUE(Job(false, 100, false)->Process(kind.fileName, "out.png").Produced());
        // The cast makes the message show a number; a std::uint8_t would be streamed as a
        // character.
        EXPECT_EQ(ImageBytes(ToImage(LoadPNG("out.png"))), ImageBytes(DecodedStored(kind.source, file, orientation)))
            << "orientation " << int{orientation};
        std::remove("out.png");
    }
}

// The names become test name suffixes, so they must be unique and contain no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Formats, OrientationProcessTest, ::testing::ValuesIn(kSources),
                         [](const auto& param) { return std::string(param.param.name); });

// A plain TEST does not use the fixture class of the same name, so it sets up its own directory.
TEST(OrientationProcessTest, FastJpegSizesTheDisplayedPicture)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    // A 4:3 picture turned a quarter: 600 x 800 displayed, fitting 100 x 100 as 75 x 100.
    WriteBytes("photo.jpg", TaggedJpeg(StoredPicture(800, 600), ExifPayload(6, true), {}));
    const auto job = Job(true, 100, true);
    job->SetFastJpeg(true);
    ASSERT_TRUE(job->Process("photo.jpg", "out.png").Produced());
    const CImage written = ToImage(LoadPNG("out.png"));
    // Fitting the stored 800 x 600 picture without the turn would give 100 x 75 instead.
    EXPECT_EQ(written.GetWidth(), 75u);
    EXPECT_EQ(written.GetHeight(), 100u);
}

TEST(OrientationProcessTest, AutoCropSeesTheUprightPicture)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    // Stored: a 4-pixel white margin on the right only. Turned a quarter
    // clockwise (6) it is the bottom, holding the bottom-left pixel the crop
    // compares with, so 4 rows go; the stored picture would keep them all.
    CImage stored = UniformImage(20, 10, 3, 0);
    // The picture part reaches at most 40 + 15 * 5 + 9 = 124, far from the margin's 255, so the
    // crop cannot take it for margin.
    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 20; ++x)
            std::fill_n(stored.PixelAt(x, y), 3, x >= 16 ? 255 : static_cast<std::uint8_t>(40 + x * 5 + y));
    WriteBytes("photo.png", TaggedPng(stored, ExifPayload(6, false), {}));
    CResize job(false, false, false, false, true, 100, 75, 75, false);
    job.SetAutoOrient(true);
    ASSERT_TRUE(job.Process("photo.png", "out.png").Produced());
    const CImage written = ToImage(LoadPNG("out.png"));
    EXPECT_EQ(written.GetWidth(), 10u);
    EXPECT_EQ(written.GetHeight(), 16u);
}

} // namespace
