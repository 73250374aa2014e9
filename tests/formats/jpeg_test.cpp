/*
 * Drives JPEG loading, saving and header probing, with libjpeg itself as the independent witness.
 * Files from a reference encoder or from the writer under test are loaded and compared byte by
 * byte within a tolerance, because JPEG coding is lossy. Small marker walkers locate segments, so
 * tests can assert on what was written or patch a valid frame header into a damaged one. Pixel
 * buffers hold unpadded rows, bottom row first, while a JPEG stores its top row first, so both
 * loading and saving have to flip. Failure details come from shared last-failure state, so they
 * are read before the next codec call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "formats/Jpeg.h"
#include "support/CodecTestSupport.h"
#include "support/ReferenceJpeg.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The length assumes no row padding: a 3 x 2 image at 24 bits gives 3 * 2 * 24 / 8 = 18 bytes.
// Widening the width first keeps the product out of 32-bit arithmetic.
Bytes Pixels(const LoadedImage& image)
{
    return {image.pixels.get(), image.pixels.get() + std::size_t{image.width} * image.height * image.bitsPerPixel / 8};
}

// The size check comes first because the loop indexes both buffers by the length of one. A failed
// ASSERT leaves only this helper, so the calling test carries on.
void ExpectClose(const Bytes& actual, const Bytes& expected, int tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], tolerance) << "byte " << i;
}

// Marker segments hold big-endian 16-bit fields.
std::size_t Field16(const Bytes& file, std::size_t at) { return std::size_t{file[at]} << 8 | file[at + 1]; }

// The marker codes of a file up to its first scan.
std::vector<int> MarkersBeforeScan(const Bytes& file)
{
    std::vector<int> markers;
    // The two bytes of the start-of-image marker have no length field, so the walk begins after
    // them.
    std::size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const int marker = file[at + 1];
        markers.push_back(marker);
        // Entropy-coded data follows the scan header and has no segment lengths, so the walk
        // cannot go on past it.
        if (marker == 0xDA)
            break;
        // A segment's length counts its own two bytes but not the two marker bytes. A segment at
        // offset 2 with length 16 therefore puts the next one at 2 + 2 + 16 = 20.
        at += 2 + Field16(file, at + 2);
    }
    return markers;
}

// The offset of the baseline frame header's height field (precision comes
// before it, width and the component count after it).
std::size_t FrameSizeOffset(const Bytes& file)
{
    // The loop has no end test, so the file must contain a baseline frame (0xC0); progressive
    // files do not qualify.
    std::size_t at = 2;
    while (file[at + 1] != 0xC0)
        at += 2 + Field16(file, at + 2);
    // Skips the marker (2), the length (2) and the precision (1). From here height is at +0, width
    // at +2 and the component count at +4.
    return at + 5;
}

bool Contains(const std::vector<int>& markers, int marker)
{
    return std::find(markers.begin(), markers.end(), marker) != markers.end();
}

// The luminance quantisation table and DC Huffman code lengths a file holds.
struct CodingTables {
    std::array<unsigned, 64> luminance{};
    // Entry n counts the codes that are n bits long, from 1 to 16; libjpeg leaves entry 0 unused.
    std::array<unsigned, 17> dcBits{};
};

// Reading the header is enough, since libjpeg has collected the tables by the time it reaches the
// first scan. The standard error handler ends the process on a fatal error, so this is for valid
// files only. Slot 0 is where libjpeg's default setup puts the luminance tables.
CodingTables ReadCodingTables(const Bytes& file)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    CodingTables tables;
    for (int i = 0; i < 64; ++i)
        tables.luminance[i] = info.quant_tbl_ptrs[0]->quantval[i];
    for (int i = 0; i < 17; ++i)
        tables.dcBits[i] = info.dc_huff_tbl_ptrs[0]->bits[i];
    // Destroying the decompressor frees the tables it owns, so their values are copied out before
    // this.
    jpeg_destroy_decompress(&info);
    return tables;
}

// A smooth picture: it survives JPEG coding with small errors.
Bytes Gradient(std::uint32_t width, std::uint32_t height, std::uint32_t components)
{
    Bytes pixels;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::uint32_t c = 0; c < components; ++c)
                pixels.push_back(static_cast<std::uint8_t>(60 + 4 * x + 3 * y + 20 * c));
    return pixels;
}

Bytes Rows(const std::vector<Bytes>& rows)
{
    Bytes joined;
    for (const Bytes& row : rows)
        joined.insert(joined.end(), row.begin(), row.end());
    return joined;
}

// The reference rows go in from top to bottom, 30, 120, 220, and must come back as 220, 120, 30.
// Three distinct rows also expose a loader that swaps only some of them. The in-memory decoder has
// to match the file loader exactly, with no tolerance, as both read the same bytes.
TEST(JpegTest, GreyLoadsOneBytePerPixelBottomRowFirst)
{
    const Bytes file = EncodeReference({4, 3, 1, JCS_GRAYSCALE, InkStorage::None,
                                        Rows({{30, 30, 30, 30}, {120, 120, 120, 120}, {220, 220, 220, 220}})});
    TemporaryDirectory directory;
    const std::string path = directory.File("grey.jpg");
    WriteBytes(path, file);

    LoadedImage loaded = LoadJPEG(path);
    ASSERT_TRUE(loaded) << LastCodecFailure().reason;
    EXPECT_EQ(loaded.width, 4u);
    EXPECT_EQ(loaded.height, 3u);
    EXPECT_EQ(loaded.bitsPerPixel, 8u);
    ExpectClose(Pixels(loaded), Rows({{220, 220, 220, 220}, {120, 120, 120, 120}, {30, 30, 30, 30}}), 2);
    EXPECT_EQ(GetJPEGWidth(path), 4);
    EXPECT_EQ(GetJPEGHeight(path), 3);
    EXPECT_EQ(GetJPEGBitsPerPixel(path), 8);

    LoadedImage fromMemory = DecodeJPEG(file.data(), file.size());
    ASSERT_TRUE(fromMemory);
    EXPECT_EQ(Pixels(fromMemory), Pixels(loaded));
}

// A width of 3 gives 9-byte rows, so a loader that padded rows to four bytes would return 24
// bytes, not 18. The primaries along the top row also pin the channel order to red, green, blue.
TEST(JpegTest, ThreeByTwoColourLoadsIntoEighteenBytesBottomRowFirst)
{
    const Bytes top{250, 0, 0, 0, 250, 0, 0, 0, 250};
    const Bytes bottom{250, 250, 0, 0, 250, 250, 250, 0, 250};
    const Bytes file = EncodeReference({3, 2, 3, JCS_RGB, InkStorage::None, Rows({top, bottom})});
    LoadedImage loaded = DecodeJPEG(file.data(), file.size());
    ASSERT_TRUE(loaded) << LastCodecFailure().reason;
    EXPECT_EQ(loaded.bitsPerPixel, 24u);
    const Bytes pixels = Pixels(loaded);
    ASSERT_EQ(pixels.size(), 18u);
    ExpectClose(Bytes(pixels.begin(), pixels.begin() + 9), bottom, 12);
    ExpectClose(Bytes(pixels.begin() + 9, pixels.end()), top, 12);
}

// Ink and light run in opposite directions: full cyan removes all the red, and K at 128 with no
// other ink leaves 255 - 128 = 127 in each channel.
struct InkCase {
    const char* name;
    std::array<std::uint8_t, 4> ink; // C, M, Y, K: 255 is full ink
    std::array<std::uint8_t, 3> rgb;
};

const InkCase kInks[] = {
    {"paper", {0, 0, 0, 0}, {255, 255, 255}},     {"cyan", {255, 0, 0, 0}, {0, 255, 255}},
    {"red", {0, 255, 255, 0}, {255, 0, 0}},        {"blue", {255, 255, 0, 0}, {0, 0, 255}},
    {"halfBlack", {0, 0, 0, 128}, {127, 127, 127}}, {"black", {0, 0, 0, 255}, {0, 0, 0}},
};

struct StorageCase {
    const char* name;
    InkStorage storage;
};
void PrintTo(const StorageCase& c, std::ostream* out) { *out << c.name; }

class JpegInkTest : public ::testing::TestWithParam<StorageCase> {};

// Runs the same inks through each storage form and expects the same RGB, so the loader must tell
// inverted samples from plain ones. Paper is stored as 0 in plain CMYK but as 255 in the Adobe
// forms; reading one as the other turns white into black, far outside the tolerance of 4.
TEST_P(JpegInkTest, FourComponentFilesLoadAsRGB)
{
    const InkStorage storage = GetParam().storage;
    // Adobe writers store each sample as 255 - ink.
    const bool inverted = storage != InkStorage::PlainCmyk;
    // One flat colour over the whole square has no edges to blur, which keeps coding errors small.
    constexpr std::uint32_t side = 16;
    TemporaryDirectory directory;
    for (const InkCase& ink : kInks) {
        SCOPED_TRACE(ink.name);
        Bytes samples;
        for (std::uint32_t i = 0; i < side * side; ++i)
            for (std::uint8_t amount : ink.ink)
                samples.push_back(inverted ? static_cast<std::uint8_t>(255 - amount) : amount);
        const std::string path = directory.File(std::string(ink.name) + ".jpg");
        WriteBytes(path, EncodeReference({side, side, 4, JCS_CMYK, storage, samples}));

        LoadedImage loaded = LoadJPEG(path);
        ASSERT_TRUE(loaded) << LastCodecFailure().reason;
        EXPECT_EQ(loaded.bitsPerPixel, 24u);
        // The probe reports the depth the loader delivers, 24, and not the 32 bits of the four
        // stored components.
        EXPECT_EQ(GetJPEGBitsPerPixel(path), 24);
        Bytes expected;
        for (std::uint32_t i = 0; i < side * side; ++i)
            expected.insert(expected.end(), ink.rgb.begin(), ink.rgb.end());
        ExpectClose(Pixels(loaded), expected, 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, JpegInkTest,
                         ::testing::Values(StorageCase{"plainCmyk", InkStorage::PlainCmyk},
                                           StorageCase{"adobeInvertedCmyk", InkStorage::AdobeCmyk},
                                           StorageCase{"adobeYcck", InkStorage::AdobeYcck}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct RoundTripCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerPixel;
    int quality;
    // The largest difference allowed in any single byte after saving and loading.
    int tolerance;
};
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class JpegRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// Saves a gradient, probes the header, loads the file and compares the result with the input. Both
// buffers are bottom row first, so they can be compared directly without reordering.
TEST_P(JpegRoundTripTest, KeepsSizeAndComponentsAndStaysClose)
{
    const RoundTripCase& c = GetParam();
    TemporaryDirectory directory;
    const std::string path = directory.File("round.jpg");
    const Bytes pixels = Gradient(c.width, c.height, c.bitsPerPixel / 8);
    const Bytes before = pixels;

    ASSERT_TRUE(SaveJPEG(path, c.width, c.height, c.bitsPerPixel, pixels.data(), c.quality))
        << LastCodecFailure().reason;
    EXPECT_EQ(pixels, before) << "the caller's buffer must not change";
    EXPECT_EQ(GetJPEGWidth(path), static_cast<int>(c.width));
    EXPECT_EQ(GetJPEGHeight(path), static_cast<int>(c.height));
    EXPECT_EQ(GetJPEGBitsPerPixel(path), static_cast<int>(c.bitsPerPixel));

    LoadedImage loaded = LoadJPEG(path);
    ASSERT_TRUE(loaded) << LastCodecFailure().reason;
    EXPECT_EQ(loaded.width, c.width);
    EXPECT_EQ(loaded.height, c.height);
    EXPECT_EQ(loaded.bitsPerPixel, c.bitsPerPixel);
    ExpectClose(Pixels(loaded), pixels, c.tolerance);
}

// 17 x 5 and 1 x 1 do not fill whole 8 x 8 blocks, so the coder has to pad the edges and the
// loader has to drop that padding again. Colour and lower quality are given more tolerance.
INSTANTIATE_TEST_SUITE_P(Pictures, JpegRoundTripTest,
                         ::testing::Values(RoundTripCase{"grey", 16, 8, 8, 90, 3},
                                           RoundTripCase{"colour", 16, 8, 24, 90, 6},
                                           RoundTripCase{"oddColour", 17, 5, 24, 95, 6},
                                           RoundTripCase{"onePixelGrey", 1, 1, 8, 75, 3},
                                           RoundTripCase{"tallColour", 2, 40, 24, 75, 10}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A round trip cannot prove row order, because a flip missing from both writer and loader would
// cancel out. This test reads the file with libjpeg directly instead.
TEST(JpegTest, WriterPutsBottomBufferRowAtTheBottomOfThePicture)
{
    // Buffer row 0 (the bottom of the picture) is dark, row 1 light.
    const Bytes pixels{20, 20, 20, 20, 230, 230, 230, 230};
    TemporaryDirectory directory;
    const std::string path = directory.File("rows.jpg");
    ASSERT_TRUE(SaveJPEG(path, 4, 2, 8, pixels.data(), 100));

    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    const Bytes file = ReadBytes(path);
    // libjpeg reads from this memory without copying it, so the vector has to outlive the
    // decompressor.
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    std::array<JSAMPLE, 4> firstScanline{};
    JSAMPROW row = firstScanline.data();
    jpeg_read_scanlines(&info, &row, 1);
    // Only one of the two scanlines has been read, and finishing normally at this point is an
    // error in libjpeg; aborting is the way to stop early.
    jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    EXPECT_NEAR(firstScanline[0], 230, 3) << "the file's first scanline is the top of the picture";
}

// Checks the written tables at three qualities. libjpeg scales the standard table by 5000 /
// quality percent below 50 and by 200 - 2 * quality percent from 50 up. Quality 1 would turn 16
// into 800, which baseline caps at 255; quality 50 gives 100 percent, the table unchanged; quality
// 100 gives 0 percent, and entries are raised to the minimum of 1.
TEST(JpegTest, WrittenFileIsBaselineWithTheCallersQualityAndOptimisedTables)
{
    const Bytes pixels = Gradient(16, 16, 3);
    TemporaryDirectory directory;
    // Annex K luminance table, which quality 50 uses unscaled.
    const unsigned annexFirstRow[8] = {16, 11, 10, 16, 24, 40, 51, 61};
    // The code lengths of the Annex K luminance DC table.
    const std::array<unsigned, 17> annexDcBits{0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};

    for (int quality : {1, 50, 100}) {
        SCOPED_TRACE(quality);
        const std::string path = directory.File("q" + std::to_string(quality) + ".jpg");
        ASSERT_TRUE(SaveJPEG(path, 16, 16, 24, pixels.data(), quality));
        const Bytes file = ReadBytes(path);
        const std::vector<int> markers = MarkersBeforeScan(file);
        EXPECT_TRUE(Contains(markers, 0xC0)) << "baseline frame";
        EXPECT_FALSE(Contains(markers, 0xC1) || Contains(markers, 0xC2)) << "no extended or progressive frame";
        EXPECT_TRUE(Contains(markers, 0xE0)) << "JFIF marker";

        const CodingTables tables = ReadCodingTables(file);
        // Tables built for this picture count only the codes it uses, so their lengths differ from
        // the general-purpose ones.
        EXPECT_NE(tables.dcBits, annexDcBits) << "Huffman tables are optimised for the picture";
        for (unsigned value : tables.luminance)
            EXPECT_LE(value, 255u) << "baseline tables";
        if (quality == 50) {
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(tables.luminance[i], annexFirstRow[i]);
        }
        if (quality == 100) {
            EXPECT_EQ(*std::max_element(tables.luminance.begin(), tables.luminance.end()), 1u);
        }
    }
}

// Out-of-range qualities must not make a save fail. The rounds share one path, so later saves also
// replace an existing file.
TEST(JpegTest, QualityOutsideTheLibrarysRangeStillWrites)
{
    const Bytes pixels = Gradient(8, 8, 1);
    TemporaryDirectory directory;
    for (int quality : {0, -5, 150}) {
        const std::string path = directory.File("q.jpg");
        EXPECT_TRUE(SaveJPEG(path, 8, 8, 8, pixels.data(), quality)) << quality;
        EXPECT_TRUE(LoadJPEG(path));
    }
}

TEST(JpegTest, EightBitBufferWritesGreyscaleFile)
{
    const Bytes pixels = Gradient(8, 4, 1);
    TemporaryDirectory directory;
    const std::string path = directory.File("grey.jpg");
    ASSERT_TRUE(SaveJPEG(path, 8, 4, 8, pixels.data(), 75));
    const Bytes file = ReadBytes(path);
    ASSERT_TRUE(Contains(MarkersBeforeScan(file), 0xC0));
    // The component count follows the two-byte height and the two-byte width, hence + 4.
    EXPECT_EQ(file[FrameSizeOffset(file) + 4], 1) << "one component";
    EXPECT_EQ(GetJPEGBitsPerPixel(path), 8);
    LoadedImage loaded = LoadJPEG(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded.bitsPerPixel, 8u);
}

// Each depth is tried over an existing file and on a new name. The old bytes must survive, and the
// final listing shows that neither the new name nor a temporary file was left behind.
TEST(JpegTest, OtherDepthsWriteNoFile)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("keep.jpg");
    WriteBytes(path, {1, 2, 3});
    // Four bytes per pixel is enough for the deepest case, 32 bits, so the buffer is large enough
    // even if a writer were to read it.
    const Bytes pixels(4 * 4 * 4, 128);
    for (std::uint32_t depth : {32u, 16u, 0u, 12u}) {
        SCOPED_TRACE(depth);
        EXPECT_FALSE(SaveJPEG(path, 4, 4, depth, pixels.data(), 75));
        EXPECT_EQ(LastCodecFailure().status, CodecStatus::Unsupported);
        EXPECT_FALSE(SaveJPEG(directory.File("new.jpg"), 4, 4, depth, pixels.data(), 75));
    }
    EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 3}));
    EXPECT_EQ(directory.List(), std::vector<std::string>{"keep.jpg"});
}

// Three failures in turn: too wide for the library, zero-sized, and a directory that does not
// exist. After all of them the earlier file must be intact and alone in the directory.
TEST(JpegTest, LibraryFailureWhileWritingLeavesNoFile)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("keep.jpg");
    WriteBytes(path, {1, 2, 3});
    // Beyond the largest dimension JPEG can hold: the library refuses at the start.
    const Bytes wide(70000, 100);
    EXPECT_FALSE(SaveJPEG(path, 70000, 1, 8, wide.data(), 75));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::TooLarge);
    // 65500 is libjpeg's own dimension limit, so finding it shows that the library's message
    // reached the caller.
    EXPECT_NE(LastCodecFailure().reason.find("65500"), std::string::npos) << LastCodecFailure().reason;
    // A zero-sized image is the library's error too.
    EXPECT_FALSE(SaveJPEG(path, 0, 0, 24, wide.data(), 75));
    EXPECT_FALSE(LastCodecFailure().reason.empty());
    EXPECT_FALSE(SaveJPEG(directory.File("missing/out.jpg"), 1, 1, 8, wide.data(), 75));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::CannotOpen);
    EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 3}));
    EXPECT_EQ(directory.List(), std::vector<std::string>{"keep.jpg"});
}

// A small valid colour file to damage.
Bytes SampleJpeg()
{
    const Bytes pixels = Gradient(16, 16, 3);
    return EncodeReference({16, 16, 3, JCS_RGB, InkStorage::None, pixels});
}

// Offset 0 is the sample precision, one byte before the height. The file is taken by value, so the
// caller's sample stays unchanged.
Bytes WithFrameByte(Bytes file, std::size_t offsetInFrame, std::uint8_t value)
{
    file[FrameSizeOffset(file) - 1 + offsetInFrame] = value;
    return file;
}

// The frame header stores height before width, each with its high byte first: 65000 is written as
// 0xFD, 0xE8. Only the declared size changes; the coded data still describes the original picture.
Bytes WithFrameSize(Bytes file, std::uint16_t width, std::uint16_t height)
{
    const std::size_t at = FrameSizeOffset(file);
    const std::uint16_t fields[] = {height, width};
    for (std::size_t i = 0; i < 2; ++i) {
        file[at + 2 * i] = static_cast<std::uint8_t>(fields[i] >> 8);
        file[at + 2 * i + 1] = static_cast<std::uint8_t>(fields[i]);
    }
    return file;
}

// The count must not exceed the file's size.
Bytes FirstBytes(const Bytes& file, std::size_t count) { return Bytes(file.begin(), file.begin() + count); }

// With an unknown colour space libjpeg stores the two components as they are. The result is a
// well-formed file whose component count the loader does not support.
Bytes TwoComponentJpeg()
{
    return EncodeReference({8, 8, 2, JCS_UNKNOWN, InkStorage::None, Bytes(8 * 8 * 2, 90)});
}

class JpegRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(JpegRefusedTest, GivesNoImageAndTheLibrarysReason)
{
    ExpectRefusedQuietly(DecodeJPEG, LoadJPEG, "x.jpg", GetParam());
}

// Shared by the refusal cases and the later tests, which patch or cut copies of it.
const Bytes kSample = SampleJpeg();

// The expected status separates input that ends too early (Truncated) from input that is wrong
// (BadHeader) and from valid forms the loader does not take (Unsupported). An empty buffer counts
// as truncated, while text that does not start like a JPEG is a bad header.
INSTANTIATE_TEST_SUITE_P(
    Cases, JpegRefusedTest,
    ::testing::Values(RefusedCase{"textFile", {'h', 'e', 'l', 'l', 'o', '\n'}, CodecStatus::BadHeader},
                      RefusedCase{"empty", {}, CodecStatus::Truncated},
                      RefusedCase{"startOfImageOnly", {0xFF, 0xD8}, CodecStatus::Truncated},
                      RefusedCase{"headerCut", FirstBytes(kSample, 120), CodecStatus::Truncated},
                      RefusedCase{"twelveBitSamples", WithFrameByte(kSample, 0, 12), CodecStatus::Unsupported},
                      RefusedCase{"twoComponents", TwoComponentJpeg(), CodecStatus::Unsupported},
                      RefusedCase{"zeroWidth", WithFrameSize(kSample, 0, 16), CodecStatus::BadHeader},
                      // Refused from the header, before anything is allocated.
                      RefusedCase{"aboveSizeBound", WithFrameSize(kSample, 65000, 65000), CodecStatus::TooLarge}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(JpegTest, TextFileErrorNamesTheProblem)
{
    const Bytes text{'h', 'e', 'l', 'l', 'o'};
    EXPECT_FALSE(DecodeJPEG(text.data(), text.size()));
    EXPECT_NE(LastCodecFailure().reason.find("Not a JPEG file"), std::string::npos) << LastCodecFailure().reason;
}

// Unlike a cut inside the headers, which is refused, a cut inside the scan still gives a full-size
// image. libjpeg's default handler would print its warning to stderr, so the empty capture shows
// that the warning was kept quiet.
TEST(JpegTest, DataCutShortStillDeliversThePicture)
{
    // Half the entropy-coded data goes: the library warns and fills in the rest.
    std::size_t scan = 2;
    while (kSample[scan + 1] != 0xDA)
        scan += 2 + Field16(kSample, scan + 2);
    // Halving only the part from the scan marker on keeps every earlier segment whole.
    const Bytes cut = FirstBytes(kSample, scan + (kSample.size() - scan) / 2);
    ::testing::internal::CaptureStderr();
    LoadedImage loaded = DecodeJPEG(cut.data(), cut.size());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(loaded) << LastCodecFailure().reason;
    EXPECT_EQ(loaded.width, 16u);
    EXPECT_EQ(loaded.height, 16u);
    EXPECT_EQ(loaded.bitsPerPixel, 24u);
}

// The probes apply neither the size bound nor the component check. 65000 x 30000 is 1.95 billion
// pixels, yet its dimensions are still reported, and two 8-bit components give 16 bits per pixel.
TEST(JpegTest, ProbesReadHeadersTheReaderRefuses)
{
    TemporaryDirectory directory;
    const std::string large = directory.File("large.jpg");
    WriteBytes(large, WithFrameSize(kSample, 65000, 30000));
    EXPECT_EQ(GetJPEGWidth(large), 65000);
    EXPECT_EQ(GetJPEGHeight(large), 30000);
    EXPECT_EQ(GetJPEGBitsPerPixel(large), 24);
    const std::string twoComponents = directory.File("two.jpg");
    WriteBytes(twoComponents, TwoComponentJpeg());
    EXPECT_EQ(GetJPEGBitsPerPixel(twoComponents), 16);
}

// The probes signal failure with -1, which no real dimension or depth can equal. A missing file
// and a file that is not a JPEG must behave alike here.
TEST(JpegTest, UnreadableFilesGiveMinusOneAndNoImage)
{
    TemporaryDirectory directory;
    const std::string text = directory.File("x.jpg");
    WriteBytes(text, {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
    for (const std::string& path : {std::string("/nonexistent/x.jpg"), text}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(GetJPEGWidth(path), -1);
        EXPECT_EQ(GetJPEGHeight(path), -1);
        EXPECT_EQ(GetJPEGBitsPerPixel(path), -1);
        EXPECT_FALSE(LoadJPEG(path));
    }
    // The loop ends on the text file, so the missing path is loaded again to make its failure the
    // latest one recorded.
    LoadJPEG("/nonexistent/x.jpg");
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::CannotOpen);
}

} // namespace
