/*
 * Checks saving, loading and size probing of TIFF images, plus the row flip helper, by comparing
 * buffers byte for byte. Image buffers in memory hold the bottom row first while the files hold
 * the top row first, so expectations about a file go through ReversedRows, and expectations about
 * a load go through ExpandToRgba. Files produced by SaveTIFF are inspected with libtiff directly,
 * and files for the multi-image and alpha loads are written with libtiff directly, so a matching
 * mistake in the saver and loader can't cancel out. Damaged inputs are made by cutting or patching
 * the bytes of one saved sample. Tests that touch the disk work in their own temporary directory
 * and compare the last recorded codec failure where the reason matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tiffio.h>

#include "formats/ByteOrder.h"
#include "formats/FlipRows.h"
#include "formats/AtomicFileWriter.h"
#include "formats/Tiff.h"
#include "support/CodecTestSupport.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the loaded pixels into a vector so they can be compared by value. Width is widened to
// std::size_t first so the product isn't computed in 32 bits, and the division by 8 comes last: 4
// x 3 at 32 bits gives 384 / 8 = 48 bytes.
Bytes Pixels(const LoadedImage& image)
{
    return {image.pixels.get(), image.pixels.get() + std::size_t{image.width} * image.height * image.bitsPerPixel / 8};
}

// Copies one row counted from the start of the buffer, whichever way up the image is. The row must
// lie inside the buffer, as nothing is checked: with 12-byte rows, row 1 is bytes 12 to 23.
Bytes Row(const Bytes& pixels, std::size_t rowBytes, std::size_t row)
{
    return Bytes(pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * row),
                 pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * (row + 1)));
}

// What a written file says about itself, read with libtiff directly.
struct TiffFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t compression = 0;
    std::uint16_t photometric = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t samplesPerPixel = 0;
    std::vector<std::uint16_t> extraSamples;
    std::uint32_t strips = 0;
    Bytes firstStrip; // decompressed
};

// Reads the first directory and the first strip. If the file can't be opened the zeroed defaults
// come back, so the caller's comparisons fail instead of the helper crashing.
TiffFacts ReadFacts(const std::string& path)
{
    TiffFacts facts;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return facts;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &facts.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &facts.height);
    // The defaulted getter fills in the value the format implies when a tag is absent, so a
    // missing tag isn't mistaken for a zero.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &facts.compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &facts.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &facts.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &facts.samplesPerPixel);
    std::uint16_t extraCount = 0;
    // libtiff hands back a pointer into memory owned by the open handle, so the values have to be
    // copied out before TIFFClose.
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra))
        facts.extraSamples.assign(extra, extra + extraCount);
    facts.strips = TIFFNumberOfStrips(tiff);
    // The strip size is that of the decoded data, for example 36 bytes for one strip of 4 x 3 RGB.
    // Passing -1 as the length below asks for the whole strip.
    facts.firstStrip.resize(static_cast<std::size_t>(TIFFStripSize(tiff)));
    const tmsize_t got = TIFFReadEncodedStrip(tiff, 0, facts.firstStrip.data(), -1);
    // A failed read returns a negative count. Shrinking to nothing then keeps the zero-filled
    // buffer from passing as decoded pixels.
    facts.firstStrip.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    TIFFClose(tiff);
    return facts;
}

// One image of a file written with libtiff directly, rows top first.
struct TiffPage {
    std::uint32_t width;
    std::uint32_t height;
    std::uint16_t samples;
    std::uint16_t photometric;
    std::vector<std::uint16_t> extraSamples;
    Bytes topFirstPixels;
};

// Writes one directory per page in the order given, each with 8-bit interleaved samples. It
// returns void because the ASSERT macros need that; a failed one leaves only this function, not
// the calling test.
void WritePages(const std::string& path, const std::vector<TiffPage>& pages)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    for (const TiffPage& page : pages) {
        // Tags belong to the current directory and start afresh after TIFFWriteDirectory, so they
        // are set again for each page, and before its pixel data is written.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samples);
        if (!page.extraSamples.empty())
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(page.extraSamples.size()),
                         page.extraSamples.data());
        // TIFFWriteEncodedStrip takes a non-const buffer and may alter it, so it gets a copy. No
        // rows-per-strip tag is set, which makes the whole page strip 0.
        Bytes data = page.topFirstPixels;
        ASSERT_GE(TIFFWriteEncodedStrip(tiff, 0, data.data(), static_cast<tmsize_t>(data.size())), 0);
        // Finishes this page and begins an empty directory for the next one.
        ASSERT_TRUE(TIFFWriteDirectory(tiff));
    }
    TIFFClose(tiff);
}

// The RGBA pixel a loader must deliver for one pixel of 1 to 4 samples.
Bytes ExpandToRgba(const Bytes& pixels, std::uint32_t samples)
{
    Bytes rgba;
    for (std::size_t i = 0; i < pixels.size(); i += samples) {
        const std::uint8_t* p = &pixels[i];
        switch (samples) {
        case 1: rgba.insert(rgba.end(), {p[0], p[0], p[0], 255}); break;
        case 2: rgba.insert(rgba.end(), {p[0], p[0], p[0], p[1]}); break;
        case 3: rgba.insert(rgba.end(), {p[0], p[1], p[2], 255}); break;
        default: rgba.insert(rgba.end(), {p[0], p[1], p[2], p[3]}); break;
        }
    }
    return rgba;
}

// Turns a bottom-first buffer into a top-first one, or back, without touching the input. It works
// on whole rows and shares no code with FlipRows, so it can serve as an independent expectation.
Bytes ReversedRows(const Bytes& pixels, std::size_t rowBytes)
{
    Bytes reversed;
    // The test comes before the decrement, which lets an unsigned counter reach 0 and stop: 36
    // bytes in 12-byte rows visit rows 2, 1, 0. An empty buffer visits none.
    for (std::size_t row = pixels.size() / rowBytes; row-- > 0;) {
        const Bytes one = Row(pixels, rowBytes, row);
        reversed.insert(reversed.end(), one.begin(), one.end());
    }
    return reversed;
}

TEST(TiffTest, FourByThreeColourIsOneStripTopRowFirstAndLoadsAsRGBA)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("small.tif");
    const Bytes pixels = SeededBytes(4 * 3 * 3, 43);
    // Saving has to reverse the rows for the file. This copy shows that it doesn't do so in the
    // caller's buffer.
    const Bytes before = pixels;
    ASSERT_TRUE(SaveTIFF(path, 4, 3, 24, pixels.data())) << LastCodecFailure().reason;
    EXPECT_EQ(pixels, before);

    const TiffFacts facts = ReadFacts(path);
    EXPECT_EQ(facts.width, 4u);
    EXPECT_EQ(facts.height, 3u);
    EXPECT_EQ(facts.samplesPerPixel, 3);
    EXPECT_EQ(facts.bitsPerSample, 8);
    EXPECT_EQ(facts.photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(facts.compression, COMPRESSION_ADOBE_DEFLATE);
    EXPECT_TRUE(facts.extraSamples.empty());
    EXPECT_EQ(facts.strips, 1u);
    ASSERT_EQ(facts.firstStrip.size(), 36u);
    // The strip begins with the last row of the buffer, bytes 24 to 35, since that is the top of
    // the picture.
    EXPECT_EQ(facts.firstStrip, ReversedRows(pixels, 12));

    LoadedImage loaded = LoadTIFF(path);
    ASSERT_TRUE(loaded) << LastCodecFailure().reason;
    EXPECT_EQ(loaded.width, 4u);
    EXPECT_EQ(loaded.height, 3u);
    EXPECT_EQ(loaded.bitsPerPixel, 32u);
    const Bytes rgba = Pixels(loaded);
    ASSERT_EQ(rgba.size(), 48u);
    // No reversal here: loading restores the caller's bottom-first order, so only the added alpha
    // differs. That makes 12 pixels of 4 bytes, or 48.
    EXPECT_EQ(rgba, ExpandToRgba(pixels, 3));
    EXPECT_EQ(GetTIFFWidth(path), 4);
    EXPECT_EQ(GetTIFFHeight(path), 3);
}

// One saved depth and what its file must declare. The sample count isn't listed, as the test
// derives it from bitsPerPixel / 8.
struct RoundTripCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerPixel;
    std::uint16_t photometric;
    bool declaresAlpha;
};
// GoogleTest finds PrintTo through the parameter's namespace, so it has to stay beside the type.
// Without it failures would show the raw bytes of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class TiffRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

// Saves one image, checks the file's own declarations, then loads it both from disk and from
// memory and expects the same RGBA. The seed mixes width and depth, so the listed cases use
// different data, such as 5 * 7 + 8 = 43 for grey and 3 * 7 + 24 = 45 for rgb.
TEST_P(TiffRoundTripTest, WritesDeclaredSamplesAndReadsBackExactly)
{
    const RoundTripCase& c = GetParam();
    const std::uint32_t samples = c.bitsPerPixel / 8;
    TemporaryDirectory directory;
    const std::string path = directory.File("round.tif");
    // Random samples: alpha takes every value, so premultiplying would show.
    const Bytes pixels = SeededBytes(std::size_t{c.width} * c.height * samples, c.width * 7 + c.bitsPerPixel);
    const Bytes before = pixels;
    ASSERT_TRUE(SaveTIFF(path, c.width, c.height, c.bitsPerPixel, pixels.data())) << LastCodecFailure().reason;
    EXPECT_EQ(pixels, before) << "the caller's buffer must not change";

    const TiffFacts facts = ReadFacts(path);
    EXPECT_EQ(facts.photometric, c.photometric);
    EXPECT_EQ(facts.samplesPerPixel, samples);
    // Alpha must be declared as unassociated, meaning the colours aren't multiplied by it. Without
    // alpha the tag must be absent, which reads back as an empty list.
    EXPECT_EQ(facts.extraSamples,
              c.declaresAlpha ? std::vector<std::uint16_t>{EXTRASAMPLE_UNASSALPHA} : std::vector<std::uint16_t>{});
    EXPECT_EQ(facts.strips, 1u);
    EXPECT_EQ(facts.firstStrip, ReversedRows(pixels, std::size_t{c.width} * samples));

    LoadedImage loaded = LoadTIFF(path);
    ASSERT_TRUE(loaded) << LastCodecFailure().reason;
    EXPECT_EQ(loaded.width, c.width);
    EXPECT_EQ(loaded.height, c.height);
    EXPECT_EQ(loaded.bitsPerPixel, 32u);
    EXPECT_EQ(Pixels(loaded), ExpandToRgba(pixels, samples));

    const Bytes file = ReadBytes(path);
    LoadedImage fromMemory = DecodeTIFF(file.data(), file.size());
    ASSERT_TRUE(fromMemory) << LastCodecFailure().reason;
    EXPECT_EQ(Pixels(fromMemory), Pixels(loaded));
}

// Width and height differ except in the single pixel, so swapped dimensions would show. The
// one-row and one-pixel shapes cover images where reversing the rows changes nothing.
INSTANTIATE_TEST_SUITE_P(Depths, TiffRoundTripTest,
                         ::testing::Values(RoundTripCase{"grey", 5, 3, 8, PHOTOMETRIC_MINISBLACK, false},
                                           RoundTripCase{"greyAlpha", 7, 4, 16, PHOTOMETRIC_MINISBLACK, true},
                                           RoundTripCase{"rgb", 3, 5, 24, PHOTOMETRIC_RGB, false},
                                           RoundTripCase{"rgba", 33, 17, 32, PHOTOMETRIC_RGB, true},
                                           RoundTripCase{"onePixel", 1, 1, 32, PHOTOMETRIC_RGB, true},
                                           RoundTripCase{"oneRow", 9, 1, 8, PHOTOMETRIC_MINISBLACK, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct FlipCase {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerPixel;
};
void PrintTo(const FlipCase& c, std::ostream* out) { *out << c.width << " x " << c.height << " at " << c.bitsPerPixel << " bits"; }

class FlipRowsTest : public ::testing::TestWithParam<FlipCase> {};

// Row r must hold what was in row height - 1 - r: with height 3, rows 0 and 2 trade places and row
// 1 stays. Flipping a second time must give back the original.
TEST_P(FlipRowsTest, ReversesRowsAndKeepsTheMiddleOne)
{
    const FlipCase& c = GetParam();
    const std::size_t rowBytes = std::size_t{c.width} * c.bitsPerPixel / 8;
    const Bytes original = SeededBytes(rowBytes * c.height, c.height);
    Bytes pixels = original;
    FlipRows(c.width, c.height, c.bitsPerPixel, pixels.data());
    for (std::uint32_t row = 0; row < c.height; ++row)
        EXPECT_EQ(Row(pixels, rowBytes, row), Row(original, rowBytes, c.height - 1 - row)) << "row " << row;
    FlipRows(c.width, c.height, c.bitsPerPixel, pixels.data());
    EXPECT_EQ(pixels, original);
}

// Heights cover a single row, even counts with no middle row, and odd counts with one.
INSTANTIATE_TEST_SUITE_P(Shapes, FlipRowsTest,
                         ::testing::Values(FlipCase{3, 1, 24}, FlipCase{3, 2, 24}, FlipCase{4, 3, 8},
                                           FlipCase{5, 5, 32}, FlipCase{2, 6, 16}, FlipCase{1, 7, 8}), NameFromPrintedParam());

TEST(FlipRowsTest, LeavesPartialByteDepthsAndNullAlone)
{
    Bytes pixels{1, 2, 3, 4};
    // At 4 bits a 2-pixel row would occupy one byte, so a flip would turn {1, 2, 3, 4} into {2, 1,
    // 3, 4}. The unchanged buffer shows that depths below a byte are left alone.
    FlipRows(2, 2, 4, pixels.data());
    FlipRows(2, 2, 0, pixels.data());
    EXPECT_EQ(pixels, (Bytes{1, 2, 3, 4}));
    // There is nothing to compare for a null buffer; the call only has to return.
    FlipRows(2, 2, 8, nullptr);
}

TEST(TiffTest, FileWithSeveralImagesLoadsTheFirst)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("pages.tif");
    const Bytes first = SeededBytes(3 * 2 * 3, 1);
    // The second image has another size and other data, so loading or probing the wrong directory
    // can't go unnoticed.
    WritePages(path, {{3, 2, 3, PHOTOMETRIC_RGB, {}, first},
                      {5, 4, 3, PHOTOMETRIC_RGB, {}, SeededBytes(5 * 4 * 3, 2)}});
    LoadedImage loaded = LoadTIFF(path);
    ASSERT_TRUE(loaded) << LastCodecFailure().reason;
    EXPECT_EQ(loaded.width, 3u);
    EXPECT_EQ(loaded.height, 2u);
    // WritePages stored the buffer top row first, so here the expected pixels do need reversing,
    // in rows of 3 * 3 = 9 bytes.
    EXPECT_EQ(Pixels(loaded), ExpandToRgba(ReversedRows(first, 9), 3));
    EXPECT_EQ(GetTIFFWidth(path), 3);
    EXPECT_EQ(GetTIFFHeight(path), 2);
}

// One pixel as stored and as it must load. The tolerance is 0 where the values must pass through
// unchanged and 1 where undoing the multiplication involves rounding.
struct AlphaCase {
    const char* name;
    std::uint16_t samples;
    std::uint16_t photometric;
    std::uint16_t extraSample;
    Bytes stored;   // one pixel as the file holds it
    Bytes expected; // R G B A as loaded
    int tolerance;
};
void PrintTo(const AlphaCase& c, std::ostream* out) { *out << c.name; }

class TiffAlphaTest : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(TiffAlphaTest, LoadsStraightAlpha)
{
    const AlphaCase& c = GetParam();
    TemporaryDirectory directory;
    const std::string path = directory.File("alpha.tif");
    // A single pixel keeps row order out of the comparison. The inner braces make a one-element
    // list holding the alpha kind.
    WritePages(path, {{1, 1, c.samples, c.photometric, {c.extraSample}, c.stored}});
    LoadedImage loaded = LoadTIFF(path);
    ASSERT_TRUE(loaded) << LastCodecFailure().reason;
    const Bytes pixels = Pixels(loaded);
    ASSERT_EQ(pixels.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(pixels[i], c.expected[i], c.tolerance) << "sample " << i;
}

// Associated colours are divided by alpha again: 100 * 255 / 128 is about 199, and grey 32 * 255 /
// 64 is 127.5, which may round either way. The transparent unassociated case keeps its colour at
// alpha 0, which would be lost if the loader multiplied by alpha on the way.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TiffAlphaTest,
    ::testing::Values(
        AlphaCase{"unassociated", 4, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, {200, 100, 50, 128}, {200, 100, 50, 128}, 0},
        AlphaCase{"unassociatedTransparent", 4, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, {10, 20, 30, 0}, {10, 20, 30, 0},
                  0},
        // Premultiplied in the file: 200 * 128 / 255 is about 100.
        AlphaCase{"associated", 4, PHOTOMETRIC_RGB, EXTRASAMPLE_ASSOCALPHA, {100, 50, 25, 128}, {199, 100, 50, 128}, 1},
        AlphaCase{"associatedOpaque", 4, PHOTOMETRIC_RGB, EXTRASAMPLE_ASSOCALPHA, {9, 8, 7, 255}, {9, 8, 7, 255}, 0},
        AlphaCase{"greyUnassociated", 2, PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA, {90, 64}, {90, 90, 90, 64}, 0},
        AlphaCase{"greyAssociated", 2, PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_ASSOCALPHA, {32, 64}, {128, 128, 128, 64}, 1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(TiffTest, ImageTheLibraryCannotConvertGivesNoImageAndItsReason)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("separated.tif");
    // Separated (ink) images convert only for the CMYK ink set; 2 is "not CMYK".
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
    TIFFSetField(tiff, TIFFTAG_INKSET, 2);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    Bytes data(16, 0);
    ASSERT_GE(TIFFWriteEncodedStrip(tiff, 0, data.data(), 16), 0);
    // Closing writes out the directory, so it has to happen before the file is loaded. The 16
    // bytes above are 2 x 2 pixels of 4 samples.
    TIFFClose(tiff);

    ::testing::internal::CaptureStderr();
    // Clears what an earlier call may have recorded, so the status and reason checked below come
    // from this load.
    ClearCodecFailure();
    EXPECT_FALSE(LoadTIFF(path));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::Unsupported);
    EXPECT_NE(LastCodecFailure().reason.find("InkSet"), std::string::npos) << LastCodecFailure().reason;
    EXPECT_EQ(GetTIFFWidth(path), 2) << "the probes still read the header";
}

// A small valid file to damage, and the offset of its first directory.
Bytes SampleTiff()
{
    // The file's bytes are read into the result before the directory object goes out of scope. A
    // failed save gives an empty result.
    TemporaryDirectory directory;
    const Bytes pixels = SeededBytes(6 * 5 * 3, 5);
    if (!SaveTIFF(directory.File("sample.tif"), 6, 5, 24, pixels.data()))
        return {};
    return ReadBytes(directory.File("sample.tif"));
}

// Sets the value of a SHORT or LONG entry of the first directory.
Bytes WithTag(Bytes file, std::uint16_t tag, std::uint32_t value)
{
    // Assumes a little-endian classic TIFF: bytes 4 to 7 of the header hold the directory's
    // offset, and the directory starts with a 16-bit entry count. The file is taken by value, so
    // the caller's bytes stay intact and calls can be nested to change several tags. An absent tag
    // leaves the copy unchanged.
    const std::uint32_t directory = ReadLE32(&file[4]);
    const std::uint16_t count = ReadLE16(&file[directory]);
    for (std::uint16_t i = 0; i < count; ++i) {
        // Entries are 12 bytes and follow the 2-byte count, so entry 2 begins 26 bytes into the
        // directory. Within one, the tag is at 0, the type at 2 and the value at 8.
        std::uint8_t* entry = &file[directory + 2 + 12 * i];
        if (ReadLE16(entry) != tag)
            continue;
        // Type 3 is SHORT, whose value fills just the first two bytes of the value field. Other
        // types are written as 32 bits, so this suits LONG entries but not values stored elsewhere
        // by offset.
        if (ReadLE16(entry + 2) == 3)
            WriteLE16(entry + 8, static_cast<std::uint16_t>(value));
        else
            WriteLE32(entry + 8, value);
    }
    return file;
}

// The count must not exceed the file's size, since the end iterator isn't checked.
Bytes FirstBytes(const Bytes& file, std::size_t count) { return Bytes(file.begin(), file.begin() + count); }

class TiffRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TiffRefusedTest, GivesNoImageAndAReasonAndPrintsNothing)
{
    ExpectRefusedQuietly(DecodeTIFF, LoadTIFF, "x.tif", GetParam());
}

// Built during static initialisation, before main, because the parameter list below derives its
// damaged files from it. SaveTIFF therefore has to work that early, outside any test.
const Bytes kSample = SampleTiff();

// The cut header keeps 6 of the 8 bytes a classic TIFF header needs. The oversized case still fits
// SHORT entries, yet would take 65535 * 65535 * 4 bytes, about 16 GiB, as RGBA.
INSTANTIATE_TEST_SUITE_P(
    Cases, TiffRefusedTest,
    ::testing::Values(RefusedCase{"textFile", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, CodecStatus::BadHeader},
                      RefusedCase{"empty", {}, CodecStatus::BadHeader},
                      RefusedCase{"headerCut", FirstBytes(kSample, 6), CodecStatus::BadHeader},
                      RefusedCase{"directoryPastEnd", FirstBytes(kSample, kSample.size() - 20), CodecStatus::BadHeader},
                      RefusedCase{"zeroWidth", WithTag(kSample, TIFFTAG_IMAGEWIDTH, 0), CodecStatus::BadHeader},
                      // Refused from the header, before anything is allocated.
                      RefusedCase{"aboveSizeBound",
                                  WithTag(WithTag(kSample, TIFFTAG_IMAGEWIDTH, 65535), TIFFTAG_IMAGELENGTH, 65535),
                                  CodecStatus::TooLarge}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(TiffTest, UnreadableFilesGiveMinusOneAndNoImage)
{
    TemporaryDirectory directory;
    const std::string text = directory.File("x.tif");
    WriteBytes(text, {'n', 'o', 't', ' ', 't', 'i', 'f', 'f'});
    ::testing::internal::CaptureStderr();
    for (const std::string& path : {std::string("/nonexistent/x.tif"), text}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(GetTIFFWidth(path), -1);
        EXPECT_EQ(GetTIFFHeight(path), -1);
        EXPECT_FALSE(LoadTIFF(path));
    }
    // The text file is last in the loop, so its status is the one still recorded. The missing file
    // is loaded again afterwards to check its own status.
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::BadHeader);
    LoadTIFF("/nonexistent/x.tif");
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::CannotOpen);
    // Nothing reaches standard error, not even what libtiff reports outside a file.
    TIFFError("module", "%s", "reported outside any file");
    TIFFWarning("module", "%s", "reported outside any file");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(TiffTest, SaveRefusesWhatItCannotStoreAndLeavesNoFile)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("keep.tif");
    WriteBytes(path, {1, 2, 3});
    // At 384 bytes this is larger than the deepest request, 4 x 4 at 48 bits, which is 96 bytes.
    // The refusals are thus about the depth and not about a short buffer.
    const Bytes pixels(8 * 8 * 6, 7);
    // 12 isn't a whole number of bytes, while 40 and 48 are but exceed four 8-bit samples.
    for (std::uint32_t depth : {0u, 12u, 40u, 48u}) {
        SCOPED_TRACE(depth);
        EXPECT_FALSE(SaveTIFF(path, 4, 4, depth, pixels.data()));
        EXPECT_EQ(LastCodecFailure().status, CodecStatus::Unsupported);
    }
    EXPECT_FALSE(SaveTIFF(path, 0, 4, 24, pixels.data()));
    EXPECT_FALSE(SaveTIFF(path, 4, 4, 24, nullptr));
    EXPECT_FALSE(SaveTIFF(directory.File("missing/out.tif"), 4, 4, 24, pixels.data()));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::CannotOpen);
    // The refused saves must neither replace the old contents nor leave a second file next to
    // them.
    EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 3}));
    EXPECT_EQ(directory.List(), std::vector<std::string>{"keep.tif"});
}

TEST(TiffTest, SaveKeepsAnExistingFileAndTakesTheCopyName)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("out.tif");
    // The old contents are recognisable and far longer than the new image, so overwriting even a
    // part of them would show.
    WriteBytes(path, Bytes(5000, 0xAB));
    const Bytes pixels = SeededBytes(2 * 2 * 3, 9);
    ASSERT_TRUE(SaveTIFF(path, 2, 2, 24, pixels.data()));
    EXPECT_EQ(LastCommittedPath(), directory.File("out copy.tif"));
    LoadedImage loaded = LoadTIFF(directory.File("out copy.tif"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Pixels(loaded), ExpandToRgba(pixels, 3));
    EXPECT_EQ(ReadBytes(path), Bytes(5000, 0xAB));
    // The comparison depends on order; the copy comes first because a space sorts before a dot.
    EXPECT_EQ(directory.List(), (std::vector<std::string>{"out copy.tif", "out.tif"}));
}

} // namespace
