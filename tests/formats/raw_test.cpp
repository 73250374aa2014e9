// The camera RAW reader on the DNG fixtures of tests/data/make_raw_fixtures.py:
// Bayer mosaics of a known picture (raw/picture.png), some with a flat-coloured
// preview, and damaged ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/ImageBounds.h"
#include "formats/Jpeg.h"
#include "formats/PngDecoder.h"
#include "formats/Raw.h"
#include "formats/RawFile.h"
#include "formats/WholeImageSink.h"
#include "support/CodecTestSupport.h"
#include "support/TestSupport.h"
#include "support/WideRowCollector.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWidth = 96;
constexpr std::uint32_t kHeight = 64;
// The preview's colour in the fixture script (a JPEG of it stays within 2).
constexpr std::uint8_t kPreviewColour[3] = {40, 160, 220};
// The known picture has a white band over its top 4 rows. Demosaicing
// interpolates across that step, so the rows next to it are compared only
// from here down; elsewhere the picture is smooth ramps, which AHD
// demosaicing rebuilds within a few levels (the last column, which it
// extrapolates, a little less closely).
constexpr std::uint32_t kFirstSmoothRow = 8;
constexpr int kDemosaicTolerance = 4;

Bytes RawFixture(const std::string& name) { return ReadBytes(TestDataPath("raw/" + name)); }

// The sample of a bottom-row-first image at (x, y) counted from the top.
int Sample(const LoadedImage& image, std::uint32_t x, std::uint32_t y, int channel)
{
    const std::size_t channels = image.bitsPerPixel / 8;
    return image.pixels[(std::size_t(image.height - 1 - y) * image.width + x) * channels + channel];
}

// `image` against the known picture, each of its pixels standing for a
// `step` x `step` cell of it (half-size decoding takes one sample of each
// colour from the cell), away from the white band's step.
void ExpectKnownPicture(const LoadedImage& image, std::uint32_t step)
{
    ASSERT_TRUE(image) << LastCodecFailure().reason;
    const LoadedImage picture = LoadPNG(TestDataPath("raw/picture.png"));
    ASSERT_TRUE(picture);
    ASSERT_EQ(image.width, kWidth / step);
    ASSERT_EQ(image.height, kHeight / step);
    ASSERT_EQ(image.bitsPerPixel, 24u);
    int worst = 0;
    for (std::uint32_t y = kFirstSmoothRow / step; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // The cell's mean: where its samples lie within the cell
                // moves the half-size result by less than a ramp step.
                int sum = 0;
                for (std::uint32_t dy = 0; dy < step; ++dy)
                    for (std::uint32_t dx = 0; dx < step; ++dx)
                        sum += Sample(picture, x * step + dx, y * step + dy, c);
                worst = std::max(worst, std::abs(Sample(image, x, y, c) - sum / int(step * step)));
            }
    EXPECT_LE(worst, kDemosaicTolerance);
    // The band itself stays white: the decoder's auto-brightening finds its
    // white point at the white level and leaves the picture as it is.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Sample(image, image.width / 2, 0, c), 255);
}

void ExpectPreviewColour(const LoadedImage& image, int tolerance)
{
    ASSERT_TRUE(image) << LastCodecFailure().reason;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(Sample(image, image.width / 2, image.height / 2, c), kPreviewColour[c], tolerance);
}

struct OrientationCase {
    const char* file;
    std::uint8_t orientation;
};

TEST(RawTest, FullPictureOfEveryMosaicWithItsOrientation)
{
    const OrientationCase cases[] = {
        {"mosaic.dng", 1}, {"mosaic_o3.dng", 3}, {"mosaic_o6.dng", 6},
        {"mosaic_o8.dng", 8}, {"preview.dng", 1}, {"preview_o6.dng", 6},
        {"preview_own_o8.dng", 6}, // the preview's own orientation is the preview's only
    };
    for (const OrientationCase& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes file = RawFixture(c.file);
        const LoadedImage image = DecodeRAW(file.data(), file.size());
        // The picture comes as stored; the orientation stage turns it.
        ExpectKnownPicture(image, 1);
        EXPECT_EQ(image.orientation, c.orientation);
        ExpectProbesAnswer({GetRAWWidth, GetRAWHeight, GetRAWBitsPerPixel}, TestDataPath(std::string("raw/") + c.file),
                           {kWidth, kHeight, 24});
    }
}

TEST(RawTest, HalfSizeTakesOnePixelForEachCell)
{
    RawFile raw;
    ASSERT_TRUE(raw.Open(TestDataPath("raw/mosaic.dng"))) << LastCodecFailure().reason;
    ExpectKnownPicture(ReadWholeImage([&raw](ImageRowSink& sink) { return raw.DevelopPicture(true, sink); }), 2);
}

// For a sink that takes deep samples the picture is developed at 16 bits
// with the same tone curve: its high bytes are the 8-bit picture, and its
// low bytes carry more.
TEST(RawTest, DeepDevelopmentHasTheEightBitPictureInItsHighBytes)
{
    for (const bool halfSize : {false, true}) {
        SCOPED_TRACE(halfSize);
        RawFile narrowFile;
        RawFile wideFile;
        ASSERT_TRUE(narrowFile.Open(TestDataPath("raw/mosaic.dng"))) << LastCodecFailure().reason;
        ASSERT_TRUE(wideFile.Open(TestDataPath("raw/mosaic.dng"))) << LastCodecFailure().reason;
        const LoadedImage narrow =
            ReadWholeImage([&](ImageRowSink& sink) { return narrowFile.DevelopPicture(halfSize, sink); });
        ASSERT_TRUE(narrow);
        WideRowCollector wide;
        ASSERT_TRUE(wideFile.DevelopPicture(halfSize, wide)) << LastCodecFailure().reason;
        ASSERT_TRUE(wide.Deep());
        const CImage deep = wide.Picture();
        ASSERT_EQ(deep.GetWidth(), narrow.width);
        ASSERT_EQ(deep.GetHeight(), narrow.height);
        ASSERT_EQ(deep.GetChannels() * 8, narrow.bitsPerPixel);
        const auto* samples = reinterpret_cast<const std::uint16_t*>(deep.GetData());
        std::size_t lowBytesSet = 0;
        for (std::size_t i = 0; i < deep.GetDataSize() / 2; ++i) {
            ASSERT_EQ(samples[i] >> 8, narrow.pixels[i]) << i;
            lowBytesSet += (samples[i] & 0xFF) != 0;
        }
        EXPECT_GT(lowBytesSet, deep.GetDataSize() / 4);
    }
}

struct PreviewCase {
    const char* file;
    RawPreviewKind kind;
    int tolerance; // against the preview's colour
};

TEST(RawTest, PreviewsOfEachKind)
{
    const PreviewCase cases[] = {
        {"preview.dng", RawPreviewKind::Jpeg, 2},
        {"preview_bitmap.dng", RawPreviewKind::Bitmap, 0},
    };
    for (const PreviewCase& c : cases) {
        SCOPED_TRACE(c.file);
        RawFile raw;
        ASSERT_TRUE(raw.Open(TestDataPath(std::string("raw/") + c.file))) << LastCodecFailure().reason;
        EXPECT_EQ(raw.PreviewWidth(), kWidth);
        EXPECT_EQ(raw.PreviewHeight(), kHeight);
        ASSERT_TRUE(raw.UnpackPreview()) << LastCodecFailure().reason;
        ASSERT_EQ(raw.PreviewKind(), c.kind);
        if (c.kind == RawPreviewKind::Jpeg) {
            const std::span<const std::uint8_t> jpeg = raw.JpegPreview();
            ExpectPreviewColour(DecodeJPEG(jpeg.data(), jpeg.size()), c.tolerance);
        } else {
            ExpectPreviewColour(ReadWholeImage([&raw](ImageRowSink& sink) { return raw.ReadBitmapPreview(sink); }),
                                c.tolerance);
        }
    }
    // A file without one says so.
    RawFile raw;
    ASSERT_TRUE(raw.Open(TestDataPath("raw/mosaic.dng")));
    EXPECT_EQ(raw.PreviewWidth(), 0u);
    ClearCodecFailure();
    EXPECT_FALSE(raw.UnpackPreview());
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::Unsupported);
    EXPECT_EQ(raw.PreviewKind(), RawPreviewKind::None);
}

TEST(RawTest, DamagedFilesAreRefusedWithTheirReasonAndQuietly)
{
    const std::vector<RefusedCase> cases = {
        {"cut inside the samples", RawFixture("cut.dng"), CodecStatus::Truncated},
        {"strip past the end", RawFixture("no_samples.dng"), CodecStatus::Truncated},
        {"60000 x 60000 declared", RawFixture("huge.dng"), CodecStatus::TooLarge},
        {"text named .nef", RawFixture("garbage.nef"), CodecStatus::BadHeader},
        {"damaged JPEG-coded samples", RawFixture("fuzzed_jpeg_samples.dng"), CodecStatus::Truncated},
        {"header only", Cut(RawFixture("mosaic.dng"), 8), CodecStatus::Truncated},
        {"empty", {}, CodecStatus::Truncated},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefusedQuietly(DecodeRAW, LoadRAW, "damaged.dng", c);
    }
}

// Found by the fuzzer: a preview LibRaw unpacks through libjpeg, cut short.
// libjpeg's default error manager would print "Premature end of JPEG file".
TEST(RawTest, DamagedPreviewIsReadQuietly)
{
    ::testing::internal::CaptureStderr();
    {
        RawFile raw;
        ASSERT_TRUE(raw.Open(TestDataPath("raw/fuzzed_jpeg_samples.dng"))) << LastCodecFailure().reason;
        raw.UnpackPreview();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Found by the fuzzer: a CFA pattern of 36 entries stored past the end of the
// file. LibRaw 0.20's reader of memory buffers crashes on it; its file reader,
// the one used, develops a picture.
TEST(RawTest, PatternPastTheEndIsRead)
{
    const LoadedImage image = LoadRAW(TestDataPath("raw/fuzzed_cfa_pattern.dng"));
    ASSERT_TRUE(image) << LastCodecFailure().reason;
    EXPECT_EQ(image.width, kWidth);
}

TEST(RawTest, BoundAppliesToThePictureAndThePreviewBeforeDecoding)
{
    const Bytes mosaic = RawFixture("mosaic.dng");
    {
        const ScopedImagePixelLimit limit(std::uint64_t{kWidth} * kHeight);
        EXPECT_TRUE(DecodeRAW(mosaic.data(), mosaic.size())) << LastCodecFailure().reason;
    }
    {
        const ScopedImagePixelLimit limit(std::uint64_t{kWidth} * kHeight - 1);
        ClearCodecFailure();
        EXPECT_FALSE(DecodeRAW(mosaic.data(), mosaic.size()));
        EXPECT_EQ(LastCodecFailure().status, CodecStatus::TooLarge);
    }
    // The preview is checked on its own size: a bound below it refuses the
    // preview of a file already open.
    RawFile raw;
    ASSERT_TRUE(raw.Open(TestDataPath("raw/preview.dng")));
    const ScopedImagePixelLimit limit(std::uint64_t{kWidth} * kHeight - 1);
    ClearCodecFailure();
    EXPECT_FALSE(raw.UnpackPreview());
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::TooLarge);
}

TEST(RawTest, LibraryMemoryLimitFollowsTheBound)
{
    EXPECT_EQ(RawMemoryLimitMiB(), 2048u); // the default bound's working picture is the library's default
    {
        const ScopedImagePixelLimit limit(std::uint64_t{1} << 20);
        EXPECT_EQ(RawMemoryLimitMiB(), 8u);
    }
    const ScopedImagePixelLimit tiny(1);
    EXPECT_EQ(RawMemoryLimitMiB(), 1u);
}

TEST(RawTest, LibraryIsNamedWithItsVersion)
{
    const char* version = RawLibraryVersion();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version).rfind("0.", 0), 0u) << version;
}

} // namespace
