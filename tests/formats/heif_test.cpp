/*
 * Checks reading of HEIC and AVIF files, from memory and from a path, and writing of AVIF. Decoded
 * pictures are compared with stored reference images, and the header probes, which take a path,
 * must agree with the decoded result. A refused file gives an empty image and leaves its status
 * and reason in the last codec failure, which some tests clear before the call so that they read
 * only its outcome. Thread counts and pixel limits are set through scoped objects that must exist
 * before the decode they are meant for.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/DecoderThreads.h"
#include "formats/FormatTable.h"
#include "formats/Heif.h"
#include "formats/ImageBounds.h"
#include "support/CodecTestSupport.h"
#include "support/ModernFixtures.h"
#include "support/TestSupport.h"

namespace {

// Bundled so that one helper can check width, height and bit depth against a decoded picture.
constexpr HeaderProbes kProbes{GetHEIFWidth, GetHEIFHeight, GetHEIFBitsPerPixel};

// heif-convert decodes through the same library: 8-bit files match exactly;
// its 16-bit PNGs of 10-bit files keep the high byte where the reader rounds.
// The grids are 3 x 2 tiles of 64 x 64 cropped to 170 x 100, one turned a
// quarter: a tile out of place, the padding left in or the turn lost shows.
const ReferenceCase kCases[] = {
    {"rgb.heic", "rgb.heic.ref.png", 0},
    {"rgba.heic", "rgba.heic.ref.png", 0},
    {"deep10.heic", "deep10.heic.ref.png", 1},
    {"grid.heic", "grid.heic.ref.png", 0},
    {"grid_rotated.heic", "grid_rotated.heic.ref.png", 0},
    {"rgb.avif", "rgb.avif.ref.png", 0},
    {"rgba.avif", "rgba.avif.ref.png", 0},
    {"deep10.avif", "deep10.avif.ref.png", 1},
};

TEST(Heif, DecodesLikeTheReferenceDecoderAndProbesAgree)
{
    // A grid's tiles decoded side by side give the same picture.
    for (const unsigned threads : {1u, 4u})
        for (const ReferenceCase& c : kCases) {
            SCOPED_TRACE(c.file);
            SCOPED_TRACE(threads);
            // Created anew in each pass, before the decode, so the setting covers exactly one file
            // and does not reach the next.
            const ScopedDecoderThreadsPerFile decoderThreads(threads);
            const std::vector<std::uint8_t> file = ModernFixture(c.file);
            const LoadedImage image = DecodeHEIF(file.data(), file.size());
            ExpectMatchesReference(image, c.reference, c.tolerance);
            // 1 means upright. The turn of a rotated file is already in the pixels, so reporting
            // it again would make a caller turn the picture twice.
            EXPECT_EQ(image.orientation, 1);
            // The probes must give the size of the finished picture: for the cropped grid 170 x
            // 100, not the 192 x 128 that its 3 x 2 tiles cover.
            ExpectProbesAnswer(kProbes, TestDataPath(std::string("modern/") + c.file),
                               {image.width, image.height, image.bitsPerPixel});
        }
}

TEST(Heif, ContentDecidesBetweenHeicAndAvif)
{
    TemporaryDirectory directory;
    const struct {
        const char* fixture;
        ImageFormatId format;
    } cases[] = {{"rgb.heic", ImageFormatId::Heic}, {"rgb.avif", ImageFormatId::Avif}};
    for (const auto& c : cases) {
        // The result is a name such as "rgb.heic.png", whose last extension points to the wrong
        // format.
        const std::string misnamed = directory.File(std::string(c.fixture) + ".png");
        WriteBytes(misnamed, ModernFixture(c.fixture));
        const ImageFormat* format = FindFormatForReading(misnamed);
        ASSERT_NE(format, nullptr) << c.fixture;
        EXPECT_EQ(format->id, c.format) << c.fixture;
        // Loading goes through the table entry, so the loader too must accept the file in spite of
        // its name.
        EXPECT_TRUE(format->load(misnamed)) << c.fixture;
    }
}

TEST(Heif, ThumbnailItemIsDecodedWhenTheChooserTakesIt)
{
    const std::string path = TestDataPath("modern/phone.heic");
    for (const bool take : {true, false}) {
        SCOPED_TRACE(take);
        // Starts as zeros, so a chooser that was not called shows up in the comparison below.
        std::uint32_t told[4] = {};
        std::uint32_t primaryWidth = 0;
        std::uint32_t primaryHeight = 0;
        const LoadedImage image = LoadHEIFOrThumbnail(
            path,
            [&](std::uint32_t pw, std::uint32_t ph, std::uint32_t tw, std::uint32_t th) {
                // The chooser receives the primary image's size first and then the thumbnail's,
                // before either is returned, and its answer selects which one is decoded.
                told[0] = pw, told[1] = ph, told[2] = tw, told[3] = th;
                return take;
            },
            primaryWidth, primaryHeight);
        ASSERT_TRUE(image) << LastCodecFailure().reason;
        // The sizes are the same in both passes, as the question is put before the answer can
        // matter.
        EXPECT_EQ((std::vector<std::uint32_t>(told, told + 4)), (std::vector<std::uint32_t>{640, 480, 240, 180}));
        // The primary size is reported even when the 240 x 180 thumbnail is returned, so a caller
        // can still tell how large the full picture is.
        EXPECT_EQ(primaryWidth, 640u);
        EXPECT_EQ(primaryHeight, 480u);
        EXPECT_EQ(image.width, take ? 240u : 640u);
        EXPECT_EQ(image.height, take ? 180u : 480u);
    }
    // A file without a thumbnail item never asks.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // This chooser would accept any thumbnail. The primary size must be filled in even though
    // there is none to ask about.
    const LoadedImage plain = LoadHEIFOrThumbnail(
        TestDataPath("modern/rgb.heic"), [](auto...) { return true; }, width, height);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain.width, 16u);
    EXPECT_EQ(width, 16u);
}

TEST(Heif, RefusesBrokenFilesWithAReasonAndQuietly)
{
    const std::vector<std::uint8_t> good = ModernFixture("rgb.heic");
    std::vector<std::uint8_t> badMagic = good;
    // Bytes 4 to 7 hold the type of the first box, "ftyp", by which the format is recognised.
    badMagic[4] = 'x';
    // The status tells how far reading came: without a recognisable start it is BadHeader, with
    // the start but no description of the image it is Corrupt, and with the description intact but
    // the coded data short it is Truncated.
    const RefusedCase cases[] = {
        {"empty", {}, CodecStatus::BadHeader},
        {"cut before the meta box", Cut(good, 40), CodecStatus::Corrupt},
        {"not an ISO media file", badMagic, CodecStatus::BadHeader},
        {"image data cut", Cut(good, good.size() - 100), CodecStatus::Truncated},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes both entry points, so decoding from memory and loading from a path are held to the
        // same status.
        ExpectRefusedQuietly(DecodeHEIF, LoadHEIF, "broken.heic", c);
    }
}

TEST(Heif, ImagesAboveThePixelBoundAreRefusedBeforeDecoding)
{
    // One pixel less than the 640 x 480 = 307200 of the primary image, so the refusal happens
    // right at the edge of the limit.
    const ScopedImagePixelLimit limit(640 * 480 - 1);
    const std::vector<std::uint8_t> file = ModernFixture("phone.heic");
    // Without this, a failure left by earlier code could pass for the one expected below.
    ClearCodecFailure();
    EXPECT_FALSE(DecodeHEIF(file.data(), file.size()));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::TooLarge);
}

// A 16 x 12 image whose grid declares a 14441 x 27759 canvas (found by
// fuzzing): refused from the declarations, where libheif alone allocates the
// canvas, 2 GB, before anything notices.
TEST(Heif, GridCanvasLargerThanItsImageIsRefusedBeforeItIsAllocated)
{
    const std::vector<std::uint8_t> file =
        ReadBytes(TestDataPath("../../fuzz/seeds/heif/grid_canvas_beyond_image.heic"));
    // An empty buffer would be refused as well, but for another reason, so the test stops here if
    // the seed gave no bytes.
    ASSERT_FALSE(file.empty());
    ClearCodecFailure();
    EXPECT_FALSE(DecodeHEIF(file.data(), file.size()));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::TooLarge);
    // The status alone could come from another size check. The canvas size in the reason shows
    // that the grid's declaration, about 401 million pixels, caused the refusal and not the 16 x
    // 12 image.
    EXPECT_NE(LastCodecFailure().reason.find("14441x27759"), std::string::npos) << LastCodecFailure().reason;
}

// Mean absolute difference of two equally sized buffers.
double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    double sum = 0;
    // The second buffer is indexed by the first one's length, so it must not be shorter. For {10,
    // 20} and {13, 19} the differences 3 and 1 give a mean of 2.
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    // Two empty buffers give 0 / 0, which is not a number and fails a less-than check instead of
    // passing as a perfect match.
    return sum / double(a.size());
}

TEST(Heif, AvifWriterKeepsSizeAlphaAndCloseColours)
{
    // One source without alpha and one with it, so both pixel layouts pass through the writer.
    for (const char* source : {"source_rgb.png", "source_rgba.png"}) {
        SCOPED_TRACE(source);
        const LoadedImage picture = ModernReference(source);
        ASSERT_TRUE(picture);
        TemporaryDirectory directory;
        const std::string path = directory.File("out.avif");
        ASSERT_TRUE(SaveAVIF(path, picture.width, picture.height, picture.bitsPerPixel, picture.pixels.get(), 90))
            << LastCodecFailure().reason;
        const LoadedImage back = LoadHEIF(path);
        ASSERT_TRUE(back) << LastCodecFailure().reason;
        // Equal bits per pixel show that alpha was neither lost nor added on the way.
        ExpectShape(back, {picture.width, picture.height, picture.bitsPerPixel});
        // A 16 x 12 gradient is a hard case for 4:2:0 chroma; photographs do better.
        EXPECT_LT(MeanDifference(DecodedBytes(back), DecodedBytes(picture)), 8.0);
        // Content outweighs the name here, so a file written with a HEIC brand would be caught in
        // spite of its ".avif" extension.
        EXPECT_EQ(FindFormatForReading(path)->id, ImageFormatId::Avif);
    }
}

TEST(Heif, FailedAvifWritesLeaveNoTrace)
{
    // The lambda fixes the quality at 75, because the helper calls a save function that has no
    // quality argument.
    ExpectFailedSavesLeaveNoTrace(
        [](const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bits,
           const std::uint8_t* pixels) { return SaveAVIF(path, width, height, bits, pixels, 75); },
        "out.avif", 16);
}

} // namespace
