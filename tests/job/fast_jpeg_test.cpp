/*
 * Tests fast thumbnails, where the image library decodes a JPEG or WebP at a reduced size before
 * the resampler finishes the job. The tests go from the choice of the scale denominator, through
 * the row readers, to whole jobs compared with exact ones. Small row sinks stand in for the real
 * consumer, to record the delivered size or to keep the whole picture. The last tests check that
 * oversized JPEGs are refused by their declared size, however small the scaled result would be.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "formats/Bmp.h"
#include "formats/FormatTable.h"
#include "formats/Jpeg.h"
#include "formats/WebP.h"
#include "job/DecodeScale.h"
#include "formats/ImageBounds.h"
#include "job/Resize.h"
#include "job/ScaledThumbnailReader.h"
#include "job/SizingStage.h"
#include "support/HostileImageFiles.h"
#include "support/ImageFixtures.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct ScaleCase {
    std::uint32_t sourceWidth;
    std::uint32_t sourceHeight;
    std::uint32_t thumbnailWidth;
    std::uint32_t thumbnailHeight;
    std::uint32_t expected;
    std::uint32_t maxDenominator = 8; // JPEG's; WebP scales further
};
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.sourceWidth << " x " << c.sourceHeight << " for " << c.thumbnailWidth << " x " << c.thumbnailHeight << " up to " << c.maxDenominator; }

class JpegScaleTest : public ::testing::TestWithParam<ScaleCase> {};

// The denominator is a power of two up to the given maximum, and both scaled sides, rounded up,
// must be at least twice the thumbnail's. When not even 2 meets that, the answer is 1, a full
// decode.
TEST_P(JpegScaleTest, StrongestScalingThatKeepsTwiceTheThumbnail)
{
    const ScaleCase& c = GetParam();
    EXPECT_EQ(ChooseScaleDenominator(c.sourceWidth, c.sourceHeight, c.thumbnailWidth, c.thumbnailHeight, c.maxDenominator),
              c.expected);
}

// The cases sit on both sides of the edge: for a width of 100 the scaled width must reach 200, so
// 1592 / 8 = 199 falls back to 4. In 40000 x 200 the height decides, as 200 / 2 = 100 is below
// 150. The 0xFFFFFFFF sides catch 32-bit overflow when rounding up or doubling: half is
// 0x80000000, just above the 0x7FFFFFFE needed.
INSTANTIATE_TEST_SUITE_P(
    Sizes, JpegScaleTest,
    ::testing::Values(ScaleCase{6000, 4000, 100, 66, 8}, ScaleCase{1600, 1200, 100, 75, 8},
                      ScaleCase{1599, 1200, 100, 75, 8}, // ceil(1599 / 8) = 200
                      ScaleCase{1592, 1200, 100, 75, 4}, ScaleCase{800, 600, 100, 75, 4},
                      ScaleCase{399, 300, 100, 75, 2}, ScaleCase{398, 300, 100, 75, 1},
                      ScaleCase{100, 75, 100, 75, 1}, ScaleCase{6000, 4000, 6000, 4000, 1},
                      ScaleCase{40000, 200, 100, 75, 1}, // one axis decides
                      ScaleCase{0xFFFFFFFF, 0xFFFFFFFF, 0x3FFFFFFF, 1, 2},
                      ScaleCase{6000, 4000, 100, 66, 16, 1u << 14}, // ceil(6000 / 32) = 188 < 200
                      ScaleCase{4000, 3000, 100, 75, 16, 1u << 14}, ScaleCase{399, 300, 100, 75, 2, 1u << 14},
                      ScaleCase{398, 300, 100, 75, 1, 1u << 14}, ScaleCase{40000, 30000, 10, 10, 1024, 1u << 14},
                      ScaleCase{0xFFFFFFFF, 0xFFFFFFFF, 1, 1, 1u << 14, 1u << 14}), NameFromPrintedParam());

// A smooth photo-like picture with some texture, bottom row first.
Bytes PhotoPixels(std::uint32_t width, std::uint32_t height)
{
    Bytes pixels(std::size_t{width} * height * 3);
    // The fixed seed is there to give the same picture on every run, so the difference limits
    // below are not left to chance.
    const Bytes noise = SeededBytes(pixels.size(), 11);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::uint32_t c = 0; c < 3; ++c) {
                const std::size_t i = (std::size_t{y} * width + x) * 3 + c;
                // Each channel gets its own wave frequency (0.011, 0.015, 0.019), so swapped or
                // mixed channels would change the result.
                const double wave = std::sin(x * (0.011 + 0.004 * c)) * std::cos(y * 0.017) + 0.002 * (x + y);
                // The clamp is needed because the x + y ramp outgrows a byte: at 1600, 1202 it
                // alone adds 90 * 5.6 = 504. Converting an out-of-range double to uint8_t is
                // undefined.
                pixels[i] = static_cast<std::uint8_t>(std::clamp(128.0 + 90.0 * wave + noise[i] % 9, 0.0, 255.0));
            }
    return pixels;
}

struct FastCase {
    const char* name;
    bool autoWidth;
    bool autoFit;
    bool stretch;
    bool autoCrop;
    bool identical; // no scaling applies, so fast and exact must agree byte for byte
};
void PrintTo(const FastCase& c, std::ostream* out) { *out << c.name; }

// Converts `source` with and without fast mode: the same size, and pixels
// close to the exact thumbnail (equal where no reduced decode applies).
void ExpectFastCloseToExact(const FastCase& c, const std::string& source, ResamplerKind resampler)
{
    // Indexed by the fast flag: 0 holds the exact thumbnail, 1 the fast one.
    LoadedImage thumbnails[2];
    for (bool fast : {false, true}) {
        CResize job(c.autoWidth, false, c.autoFit, c.stretch, c.autoCrop, 100, 75, 100, false);
        job.SetFastJpeg(fast);
        job.SetResampler(resampler);
        const std::string output = fast ? "fast.bmp" : "exact.bmp";
        // The helper runs several times in one directory, so an output left by the previous
        // resampler or source must not be mistaken for this one.
        std::filesystem::remove(output);
        const ConversionOutcome outcome = job.Process(source, output);
        // A failed assertion here leaves only this helper; the calling test goes on with its next
        // resampler.
        ASSERT_TRUE(outcome.Produced()) << outcome.failureReason;
        thumbnails[fast] = LoadBMP(output);
        ASSERT_TRUE(thumbnails[fast]);
    }
    const LoadedImage& exact = thumbnails[0];
    const LoadedImage& fast = thumbnails[1];
    // Size and depth must match before the byte loop, which indexes both buffers with the exact
    // picture's count.
    ASSERT_EQ(fast.width, exact.width);
    ASSERT_EQ(fast.height, exact.height);
    ASSERT_EQ(fast.bitsPerPixel, exact.bitsPerPixel);
    const std::size_t count = std::size_t{exact.width} * exact.height * exact.bitsPerPixel / 8;
    double total = 0;
    for (std::size_t i = 0; i < count; ++i)
        total += std::abs(int{fast.pixels[i]} - int{exact.pixels[i]});
    const double meanDifference = total / static_cast<double>(count);
    ::testing::Test::RecordProperty("meanAbsoluteDifference", std::to_string(meanDifference));
    if (c.identical)
        EXPECT_EQ(meanDifference, 0.0);
    else {
        // A mean of exactly zero would mean that fast mode quietly decoded at full size. The upper
        // limit allows less than one level of difference per byte on average.
        EXPECT_GT(meanDifference, 0.0) << "the reduced decode was used";
        EXPECT_LT(meanDifference, 1.0);
    }
}

class FastJpegProcessTest : public ::testing::TestWithParam<FastCase> {};

TEST_P(FastJpegProcessTest, SameSizeAndCloseToTheExactThumbnail)
{
    const FastCase& c = GetParam();
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    // Just over 16 times the 100 x 75 box and not a multiple of 8: one eighth rounds up to 201 x
    // 151, which still covers the 200 x 150 needed, so the strongest JPEG scaling applies.
    const std::uint32_t width = 1601;
    const std::uint32_t height = 1203;
    // JPEG's DCT scaling, WebP's scaled decoding.
    for (const char* source : {"photo.jpg", "photo.webp"}) {
        SCOPED_TRACE(source);
        ASSERT_TRUE(FindFormatForWriting(source)->save(source, width, height, 24, PhotoPixels(width, height).data(), 95));
        for (const ResamplerKind resampler : {ResamplerKind::Classic, ResamplerKind::Linear}) {
            SCOPED_TRACE(resampler == ResamplerKind::Classic ? "classic" : "default");
            ExpectFastCloseToExact(c, source, resampler);
        }
    }
}

// The last two modes expect equal bytes with fast mode on: keepSize needs the full picture, and
// auto-crop must see all the source pixels, so neither may use a reduced decode.
INSTANTIATE_TEST_SUITE_P(Modes, FastJpegProcessTest,
                         ::testing::Values(FastCase{"fit", false, true, false, false, false},
                                           FastCase{"autoWidth", true, false, false, false, false},
                                           FastCase{"stretch", false, false, true, false, false},
                                           FastCase{"keepSize", false, false, false, false, true},
                                           FastCase{"autoCropReadsEveryPixel", false, true, false, true, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Collects what the reader delivers.
class SizeRecordingSink : public ImageRowSink {
public:
    bool Begin(const ImageRowHeader& header) override
    {
        deliveredWidth = header.width;
        deliveredHeight = header.height;
        // One row without padding, sized from the delivered header. NextRow hands out this same
        // buffer each time, so a row overwrites the one before and only the count survives.
        row.resize(std::size_t{header.width} * header.bitsPerPixel / 8);
        return true;
    }
    std::uint8_t* NextRow() override { return row.data(); }
    void RowDone() override { ++rows; }

    // Stays 0 until Begin runs, which lets a test tell a refusal before decoding from one after
    // it.
    std::uint32_t deliveredWidth = 0;
    std::uint32_t deliveredHeight = 0;
    std::uint32_t rows = 0;
    Bytes row;
};

// Neither 33 nor 17 divides evenly by 2 or more, so each reduced size shows the rounding up. At 8
// the picture is (33 + 7) / 8 = 5 by (17 + 7) / 8 = 3; WebP at 32 gives 2 x 1.
TEST(FastJpegProcessTest, ScaledReadsDeliverTheLibrarysScaledSize)
{
    TemporaryDirectory directory;
    struct Reader {
        const char* file;
        ScaledRowReader read;
        std::uint32_t maxDenominator;
    };
    for (const Reader& reader : {Reader{"photo.jpg", ReadJPEGRows, 8}, Reader{"photo.webp", ReadWEBPRows, 32}}) {
        const std::string path = directory.File(reader.file);
        ASSERT_TRUE(FindFormatForWriting(path)->save(path, 33, 17, 24, PhotoPixels(33, 17).data(), 90));
        for (std::uint32_t denominator = 1; denominator <= reader.maxDenominator; denominator *= 2) {
            SCOPED_TRACE(std::string(reader.file) + " / " + std::to_string(denominator));
            std::uint32_t toldWidth = 0;
            std::uint32_t toldHeight = 0;
            SizeRecordingSink sink;
            // The callback is told the full size and answers with the denominator, so it has to
            // run before the sink's Begin, which gets the scaled size.
            ASSERT_TRUE(reader.read(
                path,
                [&](std::uint32_t w, std::uint32_t h, const PictureMetadata&) {
                    toldWidth = w;
                    toldHeight = h;
                    return denominator;
                },
                sink))
                << LastCodecFailure().reason;
            EXPECT_EQ(toldWidth, 33u);
            EXPECT_EQ(toldHeight, 17u);
            EXPECT_EQ(sink.deliveredWidth, (33 + denominator - 1) / denominator);
            EXPECT_EQ(sink.deliveredHeight, (17 + denominator - 1) / denominator);
            EXPECT_EQ(sink.rows, sink.deliveredHeight);
        }
    }
}

// Keeps every row the reader delivers, top row first, as a whole picture.
class WholePictureSink : public ImageRowSink {
public:
    // Allocates for the scaled size in the header and sets rowsLeft, which NextRow depends on, so
    // it must come before the first row.
    bool Begin(const ImageRowHeader& header) override
    {
        picture.Allocate(header.width, header.height, header.bitsPerPixel / 8);
        rowsLeft = header.height;
        return true;
    }
    // Rows arrive top first but row 0 of the picture is the bottom one, so filling runs downwards:
    // with 151 rows the first goes to 150 and the last to 0. RowDone must follow each row, or the
    // next would overwrite it, and no row may be asked for once rowsLeft is 0, as the unsigned
    // subtraction would wrap.
    std::uint8_t* NextRow() override { return picture.PixelAt(0, rowsLeft - 1); }
    void RowDone() override { --rowsLeft; }

    CImage picture;
    std::uint32_t rowsLeft = 0;
};

// Fast mode is the library's reduced picture through the same resampler:
// the bytes of reading it whole and resizing it, for both resamplers.
TEST(FastJpegProcessTest, FastThumbnailIsTheReducedPictureResized)
{
    TemporaryDirectory directory;
    const std::uint32_t width = 1601;
    const std::uint32_t height = 1203;
    using Reader = std::pair<const char*, ScaledRowReader>;
    for (const auto& [file, read] : {Reader{"photo.jpg", ReadJPEGRows}, Reader{"photo.webp", ReadWEBPRows}}) {
        const std::string path = directory.File(file);
        ASSERT_TRUE(FindFormatForWriting(path)->save(path, width, height, 24, PhotoPixels(width, height).data(), 90));
        for (const ResamplerKind resampler : {ResamplerKind::Classic, ResamplerKind::Linear}) {
            SCOPED_TRACE(std::string(file) + (resampler == ResamplerKind::Classic ? " classic" : " default"));
            CResize job(false, false, true, false, false, 100, 75, 75, false);
            job.SetResampler(resampler);
            // Taken from the full 1601 x 1203 and passed on to the resize, since the reduced 201 x
            // 151 has a slightly different aspect ratio (1.3311 against 1.3308) and could round to
            // another size.
            const ThumbnailSize size = ComputeThumbnailSize(job.GetSizing(), width, height);
            const std::uint32_t denominator = ChooseScaleDenominator(width, height, size.width, size.height, 8);
            EXPECT_EQ(denominator, 8u);
            // The expected side is built by hand: read the whole reduced picture, then resize it
            // in one go.
            WholePictureSink whole;
            ASSERT_TRUE(read(path, [&](std::uint32_t, std::uint32_t, const PictureMetadata&) { return denominator; },
                             whole));
            CImage expected;
            ConversionOutcome outcome;
            ASSERT_TRUE(RunSizingStage(job.GetSizing(), 1, whole.picture, expected, outcome, &size));

            std::vector<StreamedThumbnail> reduced;
            PictureMetadata metadata;
            // The side under test uses the production path. It takes a list of sizings and gives
            // one result for each, here just one, and chooses the denominator itself up to 8.
            ASSERT_TRUE(ReadScaledForThumbnail(read, 8, {job.GetSizing()}, true, false, path, reduced, metadata));
            ASSERT_EQ(reduced.size(), 1u);
            // Checked before the resize below dereferences it. The size must travel with the
            // reduced picture, because the full dimensions can't be recovered from it exactly.
            ASSERT_TRUE(reduced[0].decidedSize.has_value());
            CImage thumbnail;
            ASSERT_TRUE(RunSizingStage(job.GetSizing(), 1, reduced[0].image, thumbnail, outcome, &*reduced[0].decidedSize));
            EXPECT_EQ(thumbnail.GetWidth(), size.width);
            EXPECT_EQ(thumbnail.GetHeight(), size.height);
            EXPECT_EQ(ImageBytes(thumbnail), ImageBytes(expected));
        }
    }
}

// The bound holds for the size a file declares, not the size DCT scaling
// would deliver: progressive and arithmetic-coded files keep whole-size
// coefficient buffers whatever the scaling. A low bound shows the edge.
struct DeclaredSizeCase {
    const char* name;
    JpegCoding coding;
    // A JPEG header stores each side in 16 bits, so these types cover all that a file can declare,
    // up to 65535.
    std::uint16_t width;
    std::uint16_t height;
    bool read;
};
void PrintTo(const DeclaredSizeCase& c, std::ostream* out) { *out << c.name; }

class DeclaredSizeBoundTest : public ::testing::TestWithParam<DeclaredSizeCase> {};

TEST_P(DeclaredSizeBoundTest, ScaledReadsApplyTheBoundToTheDeclaredSize)
{
    const DeclaredSizeCase& c = GetParam();
    TemporaryDirectory directory;
    const std::string path = directory.File("declared.jpg");
    WriteBytes(path, JpegDeclaringSize(c.coding, c.width, c.height));
    // The bound is 4096 pixels and is inclusive: 64 x 64 passes, 65 x 64 = 4160 does not. Scaled
    // by 8 the latter is only 9 x 8, so a check on the delivered size would let it through.
    const ScopedImagePixelLimit limit(64 * 64);
    SizeRecordingSink sink;
    // Drops any failure left by an earlier read, so the status and reason checked below belong to
    // this one.
    ClearCodecFailure();
    const bool read = ReadJPEGRows(path, [](std::uint32_t, std::uint32_t, const PictureMetadata&) { return 8u; }, sink);
    EXPECT_EQ(read, c.read) << LastCodecFailure().reason;
    if (c.read) {
        EXPECT_EQ(sink.deliveredWidth, (c.width + 7u) / 8);
        EXPECT_EQ(sink.rows, (c.height + 7u) / 8);
    } else {
        // A width still at 0 shows that Begin was never called, so the refusal came before any row
        // was delivered.
        EXPECT_EQ(sink.deliveredWidth, 0u) << "refused only after the library started decoding";
        EXPECT_EQ(LastCodecFailure().status, CodecStatus::TooLarge);
        EXPECT_NE(LastCodecFailure().reason.find(std::to_string(c.width) + " x " + std::to_string(c.height)),
                  std::string::npos)
            << LastCodecFailure().reason;
    }
}

// The bound is crossed by width alone, by height alone and by both, so a check that looks at one
// side would fail. Baseline files get the same limit as the codings that buffer whole-size
// coefficients.
INSTANTIATE_TEST_SUITE_P(
    Codings, DeclaredSizeBoundTest,
    ::testing::Values(DeclaredSizeCase{"progressiveAtTheBound", JpegCoding::Progressive, 64, 64, true},
                      DeclaredSizeCase{"progressiveAboveTheBound", JpegCoding::Progressive, 65, 64, false},
                      DeclaredSizeCase{"arithmeticAtTheBound", JpegCoding::Arithmetic, 64, 64, true},
                      DeclaredSizeCase{"arithmeticAboveTheBound", JpegCoding::Arithmetic, 64, 65, false},
                      DeclaredSizeCase{"arithmeticProgressiveAboveTheBound", JpegCoding::ArithmeticProgressive,
                                       128, 128, false},
                      DeclaredSizeCase{"baselineAboveTheBound", JpegCoding::Baseline, 65, 65, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The case reported: a fast job on a small file declaring 60000 x 60000,
// under the full bound. It is refused from the header with a reason.
TEST(FastJpegProcessTest, HugeDeclaredSizeIsRefusedFromTheHeader)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    for (JpegCoding coding : {JpegCoding::Progressive, JpegCoding::Arithmetic, JpegCoding::ArithmeticProgressive}) {
        SCOPED_TRACE(static_cast<int>(coding));
        // That is 3.6 billion pixels declared, yet only 7500 x 7500 at one eighth, so fast mode
        // must not judge by the reduced size. Each pass overwrites the same file with the next
        // coding.
        WriteBytes("huge.jpg", JpegDeclaringSize(coding, 60000, 60000));
        CResize job(false, false, true, false, false, 100, 75, 75, false);
        job.SetFastJpeg(true);
        const ConversionOutcome outcome = job.Process("huge.jpg", "thumb.bmp");
        EXPECT_FALSE(outcome.Produced());
        EXPECT_NE(outcome.failureReason.find("60000 x 60000"), std::string::npos) << outcome.failureReason;
        // Only the source may remain: a refused job must leave no empty or partly written
        // thumbnail behind.
        EXPECT_EQ(directory.List(), std::vector<std::string>{"huge.jpg"});
    }
}

} // namespace
