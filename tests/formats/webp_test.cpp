/*
 * Runs the WebP decoder and writer on fixture files, on files it saves itself and on broken input.
 * Decoding is reached in three ways: from bytes in memory with DecodeWEBP, from a path with
 * LoadWEBP, and row by row with ReadWEBPRows, which fills a RowCollector. The writer is called
 * directly through SaveWEBP and once through the format table. Refusals are checked by the status
 * in LastCodecFailure, which outlives the call that set it, so several tests clear it first.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "formats/DecoderThreads.h"
#include "formats/FormatTable.h"
#include "formats/ImageBounds.h"
#include "formats/WebP.h"
#include "support/CodecTestSupport.h"
#include "support/ImageFixtures.h"
#include "support/ModernFixtures.h"
#include "support/TestSupport.h"

namespace {

constexpr HeaderProbes kProbes{GetWEBPWidth, GetWEBPHeight, GetWEBPBitsPerPixel};

// Lossless files match their sources exactly, the lossy one dwebp's output;
// an animation gives its first frame.
const ReferenceCase kCases[] = {
    {"lossy.webp", "lossy.webp.ref.png", 0},
    {"lossless.webp", "source_rgb.png", 0},
    {"lossless_alpha.webp", "source_rgba.png", 0},
    {"profile.webp", "source_rgb.png", 0},
    {"animated.webp", "source_rgba.png", 0},
};

TEST(WebP, DecodesLikeTheReferenceDecoderAndProbesAgree)
{
    for (const ReferenceCase& c : kCases) {
        SCOPED_TRACE(c.file);
        ExpectDecodesLikeReference(DecodeWEBP, kProbes, c);
        // The format table has to choose WebP for the same files, whether lossy, lossless, with a
        // profile or animated.
        EXPECT_EQ(FindFormatForReading(TestDataPath(std::string("modern/") + c.file))->id, ImageFormatId::WebP);
    }
}

TEST(WebP, IccChunkBecomesTheColourProfile)
{
    const std::vector<std::uint8_t> file = ModernFixture("profile.webp");
    const LoadedImage image = DecodeWEBP(file.data(), file.size());
    ASSERT_TRUE(image);
    // The whole vector is compared, so the profile must come out with its exact length as well as
    // its bytes.
    EXPECT_EQ(image.iccProfile, ModernFixture("profile.bin"));
    const std::vector<std::uint8_t> plain = ModernFixture("lossless.webp");
    // A file without a profile gives an empty vector, not a default profile put in its place.
    EXPECT_TRUE(DecodeWEBP(plain.data(), plain.size()).iccProfile.empty());
}

// Alpha that the image data carries where the extended header's flags say
// none, taken as dwebp takes it: a lossless still, the same bitstream in the
// simple format, and an animation's first frame.
TEST(WebP, AlphaOfTheImageDataCountsWhateverTheHeaderSays)
{
    // The three files share one reference picture, so the container around the image data must
    // make no difference to the pixels.
    for (const char* name : {"alpha_undeclared.webp", "alpha_simple.webp", "alpha_undeclared_animated.webp"}) {
        SCOPED_TRACE(name);
        ExpectDecodesLikeReference(DecodeWEBP, kProbes, {name, "alpha_undeclared.webp.ref.png", 0}, "wild/");
    }
}

// The fixtures carry orientation N in an EXIF chunk, after "Exif\0\0" for
// odd N; how the pipeline turns them is in orientation_per_layout_test.
TEST(WebP, ExifChunkGivesTheOrientation)
{
    // One to eight are the values that EXIF defines for the orientation tag.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string name = "webp_o" + std::to_string(orientation) + ".webp";
        SCOPED_TRACE(name);
        const std::vector<std::uint8_t> file = WildFixture(name);
        const LoadedImage image = DecodeWEBP(file.data(), file.size());
        // An image that failed to load says nothing about orientation, so the test stops here and
        // gives the codec's reason.
        ASSERT_TRUE(image) << LastCodecFailure().reason;
        EXPECT_EQ(image.orientation, orientation);
    }
    const std::vector<std::uint8_t> plain = ModernFixture("lossless.webp");
    // Without an EXIF chunk the orientation is 1, which means upright, and not 0.
    EXPECT_EQ(DecodeWEBP(plain.data(), plain.size()).orientation, 1);
}

TEST(WebP, RefusesBrokenFilesWithAReasonAndQuietly)
{
    const std::vector<std::uint8_t> good = ModernFixture("lossy.webp");
    std::vector<std::uint8_t> notWebP = good;
    // A WebP file starts with "RIFF", a four-byte size and then "WEBP". Changing byte 8 spoils
    // that last word and leaves a RIFF container of an unknown kind.
    notWebP[8] = 'X';
    std::vector<std::uint8_t> damaged = good;
    // The first 30 bytes stay as they were, so the headers still read well and the refusal has to
    // come from the image data. XOR with a nonzero value changes each byte it touches, so no byte
    // after the headers keeps its old value.
    for (std::size_t i = 30; i < damaged.size(); ++i)
        damaged[i] = static_cast<std::uint8_t>(damaged[i] ^ 0x5A);
    // The statuses tell three faults apart: a start that is not WebP, data that ends too soon, and
    // data that is complete but wrong. Both cuts leave the beginning of the file untouched, so
    // they must not be reported as BadHeader.
    const RefusedCase cases[] = {
        {"empty", {}, CodecStatus::BadHeader},
        {"not a WebP file", notWebP, CodecStatus::BadHeader},
        {"cut", Cut(good, good.size() / 2), CodecStatus::Truncated},
        {"animation cut", Cut(ModernFixture("animated.webp"), 200), CodecStatus::Truncated},
        {"damaged data", damaged, CodecStatus::Corrupt},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The decoder from memory and the loader from a file are both passed in, since a broken
        // file has to be refused by either route.
        ExpectRefusedQuietly(DecodeWEBP, LoadWEBP, "broken.webp", c);
    }
}

// Collects the streamed rows, top row first; throws at row `throwAt`.
class RowCollector : public ImageRowSink {
public:
    // The default lies far above the height of a WebP picture, so a collector made without an
    // argument takes the rows to the end.
    explicit RowCollector(std::uint32_t throwAt = UINT32_MAX) : throwAt_(throwAt) {}
    bool Begin(const ImageRowHeader& header) override
    {
        // Width is widened before the multiplication so that the sizes are worked out in size_t.
        // The 1021 pixel wide noise picture at 24 bits gives 3063 bytes a row, and 3063 * 777 =
        // 2379951 bytes in total.
        rowBytes_ = std::size_t{header.width} * (header.bitsPerPixel / 8);
        rows.assign(rowBytes_ * header.height, 0);
        return true;
    }
    // The pointer depends on `done` alone, so asking twice without RowDone gives the same row
    // again. Begin must have sized the buffer first, and the caller may ask for no more rows than
    // the header announced, since the offset is not checked.
    std::uint8_t* NextRow() override
    {
        // The throw comes before the row is handed out, so `done` still equals `throwAt_`
        // afterwards and the test can check it.
        if (done == throwAt_)
            throw std::runtime_error("sink gave up");
        return rows.data() + rowBytes_ * done;
    }
    void RowDone() override { ++done; }

    std::vector<std::uint8_t> rows;
    // Both the number of finished rows and the index of the row to fill next.
    std::uint32_t done = 0;

private:
    std::uint32_t throwAt_;
    std::size_t rowBytes_ = 0;
};

// With cores to spare the decoder runs on a thread of its own beside the
// sink: the rows are the decoder's alone, a cut file is refused, and a sink
// that throws stops the decoding.
TEST(WebP, RowsStreamedBesideTheDecoderAreTheDecodersOwn)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("noise.webp");
    // Noise compresses badly: the file takes every one of the decoder's steps.
    const CImage picture = RandomImage(1021, 777, 3, 5);
    ASSERT_TRUE(SaveWEBP(path, picture.GetWidth(), picture.GetHeight(), 24, picture.GetData(), 90, false));
    // Lossy coding alters the noise, so the expected rows come from loading the saved file and not
    // from `picture`.
    const LoadedImage whole = LoadWEBP(path);
    ASSERT_TRUE(whole);
    const std::vector<std::uint8_t> expected = DecodedBytes(whole);
    const std::string cutPath = directory.File("cut.webp");
    const std::vector<std::uint8_t> file = ReadBytes(path);
    WriteBytes(cutPath, Cut(file, file.size() * 2 / 3));

    // Each thread setting must give the same rows, the same refusal and the same exception.
    for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        const ScopedDecoderThreadsPerFile scoped(threads);
        RowCollector collector;
        ASSERT_TRUE(ReadWEBPRows(path, nullptr, collector)) << LastCodecFailure().reason;
        // Rows that never arrived would still be zeros from Begin, so the count is checked before
        // the contents.
        ASSERT_EQ(collector.done, picture.GetHeight());
        // DecodedBytes is bottom row first.
        const std::size_t rowBytes = std::size_t{picture.GetWidth()} * 3;
        // Row 0 of the collector is the top row, which is the last one in `expected`: for y = 0
        // the offset there is 3063 * 776 = 2376888.
        for (std::uint32_t y = 0; y < picture.GetHeight(); ++y)
            ASSERT_TRUE(std::equal(collector.rows.begin() + std::ptrdiff_t(rowBytes * y),
                                   collector.rows.begin() + std::ptrdiff_t(rowBytes * (y + 1)),
                                   expected.begin() + std::ptrdiff_t(rowBytes * (picture.GetHeight() - 1 - y))))
                << "row " << y;

        RowCollector cutCollector;
        EXPECT_FALSE(ReadWEBPRows(cutPath, nullptr, cutCollector));
        EXPECT_EQ(LastCodecFailure().status, CodecStatus::Truncated);
        // Rows decoded before the cut may already have reached the sink, so a refusal does not
        // mean that `done` is zero.
        EXPECT_LT(cutCollector.done, picture.GetHeight());

        // 777 / 2 is 388, so the sink takes rows 0 to 387 and throws when asked for row 388. The
        // exception has to reach the caller with its type intact, whichever thread does the
        // decoding.
        RowCollector throwing(picture.GetHeight() / 2);
        EXPECT_THROW(ReadWEBPRows(path, nullptr, throwing), std::runtime_error);
        EXPECT_EQ(throwing.done, picture.GetHeight() / 2);
    }
}

TEST(WebP, ImagesAboveThePixelBoundAreRefused)
{
    // The limit is 191 pixels, one fewer than a picture of 16 by 12 holds, which tests the bound
    // at its edge.
    const ScopedImagePixelLimit limit(16 * 12 - 1);
    for (const char* name : {"lossy.webp", "animated.webp"}) {
        const std::vector<std::uint8_t> file = ModernFixture(name);
        // Without this the status left by the first file could satisfy the check for the second.
        ClearCodecFailure();
        EXPECT_FALSE(DecodeWEBP(file.data(), file.size())) << name;
        EXPECT_EQ(LastCodecFailure().status, CodecStatus::TooLarge) << name;
    }
}

TEST(WebP, WriterRoundTrips)
{
    struct Case {
        const char* source;
        bool lossless;
    };
    for (const Case c : {Case{"source_rgb.png", true}, Case{"source_rgba.png", true}, Case{"source_rgb.png", false},
                         Case{"source_rgba.png", false}}) {
        SCOPED_TRACE(std::string(c.source) + (c.lossless ? " lossless" : " lossy"));
        const LoadedImage picture = ModernReference(c.source);
        TemporaryDirectory directory;
        const std::string path = directory.File("out.webp");
        ASSERT_TRUE(SaveWEBP(path, picture.width, picture.height, picture.bitsPerPixel, picture.pixels.get(), 90,
                             c.lossless));
        const LoadedImage back = LoadWEBP(path);
        ASSERT_TRUE(back) << LastCodecFailure().reason;
        ExpectShape(back, {picture.width, picture.height, picture.bitsPerPixel});
        // Lossy keeps alpha exactly too (it is stored losslessly by default).
        const std::vector<std::uint8_t> got = DecodedBytes(back);
        const std::vector<std::uint8_t> want = DecodedBytes(picture);
        int worst = 0;
        const std::size_t channels = picture.bitsPerPixel / 8;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const int difference = std::abs(int(got[i]) - int(want[i]));
            // In four-channel data the bytes at index 3, 7, 11 and so on are alpha. They must
            // match exactly even in the lossy case.
            if (channels == 4 && i % 4 == 3) {
                EXPECT_EQ(difference, 0) << "alpha at " << i;
            }
            worst = std::max(worst, difference);
        }
        // `worst` is the largest error of a single sample, not an average, so one sample that is
        // off by 41 fails a lossy case.
        EXPECT_LE(worst, c.lossless ? 0 : 40);
    }
}

TEST(WebP, QualityAboveOneHundredAsksTheTableWriterForLossless)
{
    const LoadedImage picture = ModernReference("source_rgb.png");
    const ImageFormat* webp = FindImageFormat(ImageFormatId::WebP);
    TemporaryDirectory directory;
    // The table's save function takes a quality but no lossless flag, so the wish for lossless has
    // to travel in the quality value.
    ASSERT_TRUE(webp->save(directory.File("exact.webp"), picture.width, picture.height, 24, picture.pixels.get(),
                           kLosslessQuality));
    const LoadedImage back = LoadWEBP(directory.File("exact.webp"));
    ASSERT_TRUE(back);
    EXPECT_EQ(DecodedBytes(back), DecodedBytes(picture));
}

TEST(WebP, FailedWritesLeaveNoTrace)
{
    // The lambda fixes quality 75 and lossy mode, which leaves the five arguments that the shared
    // check passes.
    ExpectFailedSavesLeaveNoTrace(
        [](const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bits,
           const std::uint8_t* pixels) { return SaveWEBP(path, width, height, bits, pixels, 75, false); },
        "out.webp", 8);
    TemporaryDirectory directory;
    // WebP stores a side in 14 bits, which allows 16383 pixels, so 16384 is the first width that
    // cannot be written. One row is enough to show it.
    const std::vector<std::uint8_t> row(16384 * 3, 0);
    ClearCodecFailure();
    EXPECT_FALSE(SaveWEBP(directory.File("wide.webp"), 16384, 1, 24, row.data(), 75, false));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::TooLarge);
    // An empty listing also rules out a temporary file left behind under another name.
    EXPECT_TRUE(directory.List().empty());
}

} // namespace
