/*
 * Compares the PNG decoder with libpng, with pixels written out by hand and with damaged input.
 * The reference suite lets libpng encode random samples and decode them again; the other suites
 * mostly assemble files chunk by chunk around one 3 x 2 image. Many files are decoded twice, since
 * image data can be inflated whole or in pieces and both routes have to agree. Decoded pixels lie
 * bottom row first while files store the top row first, so expected values are written flipped or
 * the result is turned round. The shared constants are built from one another, so their order of
 * definition matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "formats/PngDecoder.h"
#include "support/LibpngReference.h"
#include "support/ModernFixtures.h"
#include "support/ParamNames.h"
#include "support/PhotoFixtures.h"
#include "support/PngTestFiles.h"
#include "support/TestSupport.h"

namespace {

using namespace png_test;

// Copies the whole buffer, rows packed without padding. Callers check the image first, because a
// refused one has no pixels to read. The cast widens the product before it is multiplied out.
Bytes Pixels(const LoadedImage& image)
{
    return {image.pixels.get(), image.pixels.get() + std::size_t{image.width} * image.height * image.bitsPerPixel / 8};
}

// The decoded rows in file order (top row first), to compare with libpng.
Bytes TopRowFirst(const LoadedImage& image)
{
    const std::size_t rowBytes = std::size_t{image.width} * image.bitsPerPixel / 8;
    Bytes rows;
    // Testing before the decrement lets the unsigned counter run from height - 1 down to 0 without
    // wrapping, and a height of 0 gives no rows.
    for (std::uint32_t y = image.height; y-- > 0;)
        rows.insert(rows.end(), image.pixels.get() + rowBytes * y, image.pixels.get() + rowBytes * (y + 1));
    return rows;
}

// Leaves the third argument of DecodePNG at its default, so the decoder's usual limit picks the
// way the data is inflated.
LoadedImage Decode(const Bytes& file) { return DecodePNG(file.data(), file.size()); }

// The way large files take: the image data inflated in pieces by zlib
// straight into the rows instead of whole by libdeflate.
LoadedImage DecodeInPieces(const Bytes& file) { return DecodePNG(file.data(), file.size(), 0); }

// Element 0 took the default route and element 1 the one in pieces. A test that loops over both
// holds them to the same expectations.
std::array<LoadedImage, 2> DecodeBothWays(const Bytes& file) { return {Decode(file), DecodeInPieces(file)}; }

// ---------------------------------------------------------------------------
// Every colour type and bit depth, interlaced or not, against libpng.

enum class Transparency { None, ColourKey, PaletteAlpha };

struct ReferenceCase {
    // Serves as the test's name and as the seed of the random samples, so it must be unique, and
    // renaming a case changes its picture.
    std::string name;
    std::uint8_t colourType;
    std::uint8_t bitDepth;
    bool interlaced;
    std::uint32_t width;
    std::uint32_t height;
    Transparency transparency;
    std::uint32_t paletteEntries; // 0: one entry for every index the depth allows
};
void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }

// Counts samples as stored in the file. The default covers grey and palette images, where a pixel
// is one grey value or one index.
std::uint32_t SamplesPerPixel(std::uint8_t colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// The channels the decoded image must have: what libpng's expansion gives.
std::uint32_t DeliveredChannels(const ReferenceCase& c)
{
    // A palette index expands to red, green and blue, so its base is 3 and not the 1 stored. With
    // an alpha table that makes 4 channels, and a grey image with a colour key gets 1 + 1 = 2.
    const std::uint32_t base = c.colourType == PNG_COLOR_TYPE_PALETTE ? 3 : SamplesPerPixel(c.colourType);
    return base + (c.transparency == Transparency::None ? 0 : 1);
}

// Writes one sample at its place in a PNG row, the leftmost pixel in the highest bits. The row
// must start zeroed, since small samples are merged in with OR and old bits would remain.
void PackSample(Bytes& row, std::size_t index, std::uint32_t depth, std::uint32_t value)
{
    // PNG stores 16-bit samples with the high byte first.
    if (depth == 16) {
        row[2 * index] = static_cast<std::uint8_t>(value >> 8);
        row[2 * index + 1] = static_cast<std::uint8_t>(value);
        return;
    }
    // The remaining depths 1, 2, 4 and 8 divide a byte evenly, so a sample does not straddle two
    // bytes.
    const std::size_t bit = index * depth;
    // For depth 2, index 1 and value 3 the sample starts at bit 2; the shift is 8 - 2 - 2 = 4 and
    // the byte gains 0x30. At depth 8 the shift is 0.
    row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (value << (8 - depth - bit % 8)));
}

// Builds the picture that libpng will encode. All random values come from one generator, so an
// extra draw in the middle changes everything drawn after it, palette and alpha included.
LibpngSource MakeSource(const ReferenceCase& c)
{
    // The standard promises equal string hashes only within one run, so samples may differ between
    // standard libraries. That does no harm, because libpng decodes the very file under test to
    // give the expected pixels.
    std::mt19937 random(static_cast<std::uint32_t>(std::hash<std::string>{}(c.name)));
    LibpngSource source;
    source.width = c.width;
    source.height = c.height;
    source.colourType = c.colourType;
    source.bitDepth = c.bitDepth;
    source.interlace = c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;

    const bool palette = c.colourType == PNG_COLOR_TYPE_PALETTE;
    // A count of 0 means a full palette, 4 entries at 2 bits for instance, while the short palette
    // cases ask for 3.
    const std::uint32_t entries = c.paletteEntries ? c.paletteEntries : 1u << c.bitDepth;
    // Exclusive upper bound of a sample. For palette images it is the number of entries, which
    // keeps random indices inside the palette; an index beyond it is a case for the refusal tests.
    const std::uint32_t limit = palette ? entries : (c.bitDepth == 16 ? 65536u : 1u << c.bitDepth);
    const std::uint32_t channels = SamplesPerPixel(c.colourType);

    // Pixel values; every fifth pixel repeats the first, which is the colour key.
    std::vector<std::uint32_t> samples(std::size_t{c.width} * c.height * channels);
    // With 3 channels, samples 15 to 17 form pixel 5 and copy samples 0 to 2. The test i >=
    // channels keeps the first pixel random, as it would otherwise copy itself before it has a
    // value.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i / channels) % 5 == 0 && i >= channels ? samples[i % channels] : random() % limit;
    const std::size_t rowSamples = std::size_t{c.width} * channels;
    for (std::uint32_t y = 0; y < c.height; ++y) {
        // Rounds up to whole bytes: 13 samples of 1 bit need (13 + 7) / 8 = 2 bytes. The zero fill
        // is what PackSample relies on.
        Bytes row((rowSamples * c.bitDepth + 7) / 8, 0);
        for (std::size_t i = 0; i < rowSamples; ++i)
            PackSample(row, i, c.bitDepth, samples[y * rowSamples + i]);
        source.rows.push_back(row);
    }

    if (palette)
        for (std::uint32_t i = 0; i < entries; ++i)
            source.palette.push_back({static_cast<png_byte>(random()), static_cast<png_byte>(random()),
                                      static_cast<png_byte>(random())});
    // Fewer alpha values than entries once there are more than two: 4 entries get 3 and 256 get
    // 129. The rest have to come out opaque. Two entries get both values.
    if (c.transparency == Transparency::PaletteAlpha)
        for (std::uint32_t i = 0; i < entries / 2 + 1; ++i)
            source.paletteAlpha.push_back(static_cast<std::uint8_t>(random()));
    // The key is the first pixel's colour, and every fifth pixel repeats it, so transparent pixels
    // are sure to occur in the picture.
    if (c.transparency == Transparency::ColourKey) {
        source.hasColourKey = true;
        // libpng keeps a grey key in a field of its own, apart from the three used for colour.
        if (channels == 1) {
            source.colourKey.gray = static_cast<png_uint_16>(samples[0]);
        } else {
            source.colourKey.red = static_cast<png_uint_16>(samples[0]);
            source.colourKey.green = static_cast<png_uint_16>(samples[1]);
            source.colourKey.blue = static_cast<png_uint_16>(samples[2]);
        }
    }
    return source;
}

// Runs when the suite is instantiated, before any test. Transparency is paired with the types that
// can carry it: a colour key for grey and RGB, an alpha table for palettes, and none for the types
// that have an alpha channel.
std::vector<ReferenceCase> ReferenceCases()
{
    // Pairs each colour type with the bit depths that PNG allows for it; forbidden pairs are left
    // to the refusal tests.
    struct TypeDepths {
        std::uint8_t colourType;
        const char* name;
        std::vector<std::uint8_t> depths;
    };
    const TypeDepths types[] = {{PNG_COLOR_TYPE_GRAY, "grey", {1, 2, 4, 8, 16}},
                                {PNG_COLOR_TYPE_RGB, "rgb", {8, 16}},
                                {PNG_COLOR_TYPE_PALETTE, "palette", {1, 2, 4, 8}},
                                {PNG_COLOR_TYPE_GRAY_ALPHA, "greyAlpha", {8, 16}},
                                {PNG_COLOR_TYPE_RGB_ALPHA, "rgba", {8, 16}}};
    std::vector<ReferenceCase> cases;
    for (const TypeDepths& type : types)
        for (std::uint8_t depth : type.depths)
            for (bool interlaced : {false, true}) {
                const std::string name =
                    std::string(type.name) + std::to_string(depth) + (interlaced ? "Adam7" : "");
                // Neither 13 nor 11 is a multiple of 8, so rows at low depths end within a byte
                // and the interlace passes differ in size.
                cases.push_back({name, type.colourType, depth, interlaced, 13, 11, Transparency::None, 0});
                if (type.colourType == PNG_COLOR_TYPE_GRAY || type.colourType == PNG_COLOR_TYPE_RGB)
                    cases.push_back(
                        {name + "Key", type.colourType, depth, interlaced, 13, 11, Transparency::ColourKey, 0});
                if (type.colourType == PNG_COLOR_TYPE_PALETTE) {
                    cases.push_back({name + "Alpha", type.colourType, depth, interlaced, 13, 11,
                                     Transparency::PaletteAlpha, 0});
                    // Three entries need an index of at least 2 bits; at 1 bit there are only two
                    // indices, which the full palette already covers.
                    if (depth > 1)
                        cases.push_back({name + "ShortPaletteAlpha", type.colourType, depth, interlaced, 13, 11,
                                         Transparency::PaletteAlpha, 3});
                }
            }
    // Interlaced images so small that some passes are empty.
    const std::pair<std::uint32_t, std::uint32_t> smallSizes[] = {{1, 1}, {2, 3}, {5, 1}, {1, 6}, {9, 9}};
    // At 1 x 1 only the first of the seven Adam7 passes holds a pixel, and the other six
    // contribute no bytes at all, not even a filter byte.
    for (const auto& [width, height] : smallSizes) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        // The three kinds differ in how a pixel sits in a pass: 2-bit indices and 1-bit grey are
        // packed several to a byte, while 16-bit RGBA takes 8 bytes.
        cases.push_back({"palette2Adam7_" + size, PNG_COLOR_TYPE_PALETTE, 2, true, width, height,
                         Transparency::PaletteAlpha, 0});
        cases.push_back({"rgba16Adam7_" + size, PNG_COLOR_TYPE_RGB_ALPHA, 16, true, width, height,
                         Transparency::None, 0});
        cases.push_back({"grey1Adam7_" + size, PNG_COLOR_TYPE_GRAY, 1, true, width, height, Transparency::None, 0});
    }
    // Image data of several inflate pieces, whose rows straddle the pieces.
    cases.push_back({"rgba8Large", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 701, 301, Transparency::None, 0});
    // 503 x 211 pixels of 6 bytes are 636798 bytes even before the filter bytes of the passes. The
    // colour key adds an alpha channel to the result.
    cases.push_back({"rgb16Adam7Large", PNG_COLOR_TYPE_RGB, 16, true, 503, 211, Transparency::ColourKey, 0});
    return cases;
}

class PngReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(PngReferenceTest, DecodesLikeLibpngAndProbesAgree)
{
    const ReferenceCase& c = GetParam();
    Bytes file;
    // Asserted rather than expected, because without a valid reference file the comparisons below
    // would say nothing about the decoder.
    ASSERT_TRUE(EncodeWithLibpng(MakeSource(c), file));
    ReferenceImage expected;
    ASSERT_TRUE(DecodeWithLibpng(file, expected));
    // Checks the reference before the decoder. If libpng had dropped the transparency, both sides
    // could agree on a plainer picture and the case would pass without testing what its name says.
    ASSERT_EQ(expected.channels, DeliveredChannels(c)) << "the reference file lacks the case's transparency";

    LoadedImage image = Decode(file);
    ASSERT_TRUE(image) << LastCodecFailure().reason;
    EXPECT_EQ(image.width, expected.width);
    EXPECT_EQ(image.height, expected.height);
    // Samples are delivered 8 bits deep whatever the file's depth, so a 16-bit RGBA file must
    // report 32 and not 64.
    EXPECT_EQ(image.bitsPerPixel, expected.channels * 8);
    EXPECT_EQ(TopRowFirst(image), expected.pixels);
    // The same bytes again through zlib, held to libpng's pixels directly, so an error common to
    // both of our routes would still show.
    LoadedImage inPieces = DecodeInPieces(file);
    ASSERT_TRUE(inPieces) << LastCodecFailure().reason;
    EXPECT_EQ(inPieces.bitsPerPixel, image.bitsPerPixel);
    EXPECT_EQ(TopRowFirst(inPieces), expected.pixels);

    // The probes and LoadPNG take a path, so the file has to be on disk for them.
    TemporaryDirectory directory;
    const std::string path = directory.File("reference.png");
    WriteBytes(path, file);
    EXPECT_EQ(GetPNGWidth(path), static_cast<int>(c.width));
    EXPECT_EQ(GetPNGHeight(path), static_cast<int>(c.height));
    // The probe has to name the delivered depth, not the stored one: a 2-bit palette image with an
    // alpha table answers 32.
    EXPECT_EQ(GetPNGBitsPerPixel(path), static_cast<int>(image.bitsPerPixel));
    LoadedImage loaded = LoadPNG(path);
    ASSERT_TRUE(loaded);
    // Both sides are in the decoder's own row order, so they are compared without turning either
    // round.
    EXPECT_EQ(Pixels(loaded), Pixels(image));
}

// The generator returns the case names unchanged. They must be unique and consist of letters,
// digits and underscores for GoogleTest to accept them.
INSTANTIATE_TEST_SUITE_P(EveryKind, PngReferenceTest, ::testing::ValuesIn(ReferenceCases()),
                         [](const auto& testInfo) { return testInfo.param.name; });

// ---------------------------------------------------------------------------
// Small files with known pixels.

struct KnownPixelsCase {
    // Unlike the reference cases, the expected bytes here are written out by hand, which pins the
    // row order and the scaling without help from libpng.
    const char* name;
    Bytes header;
    std::vector<Bytes> rows; // top row first
    std::uint32_t bitsPerPixel;
    Bytes expected;          // bottom row first
};
void PrintTo(const KnownPixelsCase& c, std::ostream* out) { *out << c.name; }

class PngKnownPixelsTest : public ::testing::TestWithParam<KnownPixelsCase> {};

TEST_P(PngKnownPixelsTest, DecodesBottomRowFirst)
{
    const KnownPixelsCase& c = GetParam();
    const Bytes file = SimpleFile(c.header, FilteredRows(c.rows));
    // The loop keeps the returned pair of images alive until it ends, so the references into it
    // stay valid.
    for (const LoadedImage& image : DecodeBothWays(file)) {
        ASSERT_TRUE(image) << LastCodecFailure().reason;
        EXPECT_EQ(image.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(Pixels(image), c.expected);
    }
}

// The byte 0b00011011 holds the 2-bit samples 0, 1, 2 and 3, and scaling by 85 gives 0, 85, 170
// and 255. In grey1BitRowPadding three bits of each byte count; the five set bits that follow 010
// in the second row are padding and must not show. For 16-bit grey the high byte is kept, so
// 0xFF01 gives 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Files, PngKnownPixelsTest,
    ::testing::Values(
        KnownPixelsCase{"rgb2x2", HeaderData(2, 2, 8, 2), {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, 24,
                        {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        KnownPixelsCase{"grey3x5",
                        HeaderData(3, 5, 8, 0),
                        {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}},
                        8,
                        {13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3}},
        KnownPixelsCase{"greyAlpha2x1", HeaderData(2, 1, 8, 4), {{9, 200, 8, 100}}, 16, {9, 200, 8, 100}},
        KnownPixelsCase{"grey2BitScaled", HeaderData(4, 1, 2, 0), {{0b00011011}}, 8, {0, 85, 170, 255}},
        KnownPixelsCase{"grey16HighByte", HeaderData(2, 1, 16, 0), {{0x12, 0x34, 0xFF, 0x01}}, 8, {0x12, 0xFF}},
        KnownPixelsCase{"grey1BitRowPadding", HeaderData(3, 2, 1, 0), {{0b10100000}, {0b01011111}}, 8,
                        {0, 255, 0, 255, 0, 255}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PngDecoderTest, ColourKeyOnGreyAddsAlpha)
{
    // The 4-bit samples are 5, 0 and 15, the last half byte being padding, and the key is 5 as a
    // 16-bit value. It has to be compared before scaling: 5 becomes 85 with alpha 0, while 0 and
    // 15 become 0 and 255 and stay opaque.
    const Bytes file = File({Chunk("IHDR", HeaderData(3, 1, 4, 0)), Chunk("tRNS", {0, 5}),
                             Chunk("IDAT", Compress(FilteredRows({{0x50, 0xF0}}))), Chunk("IEND")});
    LoadedImage image = Decode(file);
    ASSERT_TRUE(image) << LastCodecFailure().reason;
    EXPECT_EQ(image.bitsPerPixel, 16u);
    EXPECT_EQ(Pixels(image), (Bytes{85, 0, 0, 255, 255, 255}));
}

TEST(PngDecoderTest, PaletteWithShortAlphaTableKeepsOtherEntriesOpaque)
{
    const Bytes palette{10, 20, 30, 40, 50, 60, 70, 80, 90};
    // The alpha table has one value, 7, for entry 0. Index 2 comes first and gives 70, 80, 90 with
    // alpha 255, then index 0 takes the 7 and index 1 is opaque again.
    const Bytes file = File({Chunk("IHDR", HeaderData(3, 1, 8, 3)), Chunk("PLTE", palette), Chunk("tRNS", {7}),
                             Chunk("IDAT", Compress(FilteredRows({{2, 0, 1}}))), Chunk("IEND")});
    LoadedImage image = Decode(file);
    ASSERT_TRUE(image) << LastCodecFailure().reason;
    EXPECT_EQ(image.bitsPerPixel, 32u);
    EXPECT_EQ(Pixels(image), (Bytes{70, 80, 90, 255, 10, 20, 30, 7, 40, 50, 60, 255}));
}

// ---------------------------------------------------------------------------
// The chunk walk: each file holds the same 3 x 2 RGB image.

const Bytes kWalkHeader = HeaderData(3, 2, 8, 2);
// Two rows of nine samples, each led by its filter type byte: 20 bytes in all, the exact amount
// the decoder expects for 3 x 2 RGB.
const Bytes kWalkFiltered = FilteredRows({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}});
// Objects at namespace scope in one source file are initialised in the order of their definitions,
// so this has to stay below kWalkFiltered and above what uses it.
const Bytes kWalkStream = Compress(kWalkFiltered);
// The second file row comes first, as the decoder stores the picture from the bottom up.
const Bytes kWalkPixels{10, 11, 12, 13, 14, 15, 16, 17, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Takes bytes from up to, but not including, to. The end is clamped, so SIZE_MAX means the rest of
// the stream; from is not clamped and must lie inside it.
Bytes StreamPart(std::size_t from, std::size_t to)
{
    return Bytes(kWalkStream.begin() + static_cast<std::ptrdiff_t>(from),
                 kWalkStream.begin() + static_cast<std::ptrdiff_t>(std::min(to, kWalkStream.size())));
}

// Replaces the big-endian length that opens a chunk and leaves the data as it is, so the chunk
// claims a size it does not have. The chunk needs its first four bytes.
Bytes WithLengthField(Bytes chunk, std::uint32_t length)
{
    chunk[0] = static_cast<std::uint8_t>(length >> 24);
    chunk[1] = static_cast<std::uint8_t>(length >> 16);
    chunk[2] = static_cast<std::uint8_t>(length >> 8);
    chunk[3] = static_cast<std::uint8_t>(length);
    return chunk;
}

Bytes Concatenate(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

struct WalkCase {
    const char* name;
    Bytes file;
};
void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

class PngChunkWalkTest : public ::testing::TestWithParam<WalkCase> {};

// The variations in the chunks must not change a single pixel. The probes are run on the same
// file, so they have to find the same header as the decoder.
TEST_P(PngChunkWalkTest, DecodesTheSameImage)
{
    const WalkCase& c = GetParam();
    for (const LoadedImage& image : DecodeBothWays(c.file)) {
        ASSERT_TRUE(image) << LastCodecFailure().reason;
        EXPECT_EQ(image.width, 3u);
        EXPECT_EQ(image.height, 2u);
        EXPECT_EQ(image.bitsPerPixel, 24u);
        EXPECT_EQ(Pixels(image), kWalkPixels);
    }

    TemporaryDirectory directory;
    const std::string path = directory.File("walk.png");
    WriteBytes(path, c.file);
    EXPECT_EQ(GetPNGWidth(path), 3);
    EXPECT_EQ(GetPNGHeight(path), 2);
    EXPECT_EQ(GetPNGBitsPerPixel(path), 24);
}

// Covers departures the decoder tolerates. Chunk names match in any letter case and wrong
// checksums of chunks do not matter. In idatBeforeHeader the first 5 stream bytes stand ahead of
// IHDR and still have to be joined with the rest. Of two headers the first counts, or the picture
// would be read as 9 x 9 RGBA. A colour key for RGB takes 6 bytes, so one of 4 is passed over and
// the depth stays 24; the same goes for a key after the image data.
INSTANTIATE_TEST_SUITE_P(
    Files, PngChunkWalkTest,
    ::testing::Values(
        WalkCase{"plain", File({Chunk("IHDR", kWalkHeader), Chunk("IDAT", kWalkStream), Chunk("IEND")})},
        WalkCase{"idatInThree", File({Chunk("IHDR", kWalkHeader), Chunk("IDAT", StreamPart(0, 3)),
                                      Chunk("IDAT", StreamPart(3, 9)), Chunk("IDAT", StreamPart(9, SIZE_MAX)),
                                      Chunk("IEND")})},
        WalkCase{"idatBeforeHeader", File({Chunk("IDAT", StreamPart(0, 5)), Chunk("IHDR", kWalkHeader),
                                           Chunk("IDAT", StreamPart(5, SIZE_MAX)), Chunk("IEND")})},
        WalkCase{"lowerCaseIdat", File({Chunk("IHDR", kWalkHeader), Chunk("idat", kWalkStream), Chunk("IEND")})},
        WalkCase{"mixedCaseHeader", File({Chunk("iHdR", kWalkHeader), Chunk("IdAt", kWalkStream), Chunk("IEND")})},
        WalkCase{"damagedCrcs", File({Chunk("IHDR", kWalkHeader, true), Chunk("IDAT", kWalkStream, true),
                                      Chunk("IEND", {}, true)})},
        WalkCase{"otherChunksSkipped",
                 File({Chunk("IHDR", kWalkHeader), Chunk("gAMA", {0, 0, 0xB1, 0x8F}),
                       Chunk("tEXt", {'a', 0, 'b'}), Chunk("IDAT", StreamPart(0, 4)), Chunk("zzZz", Bytes(40, 0x55)),
                       Chunk("IDAT", StreamPart(4, SIZE_MAX)), Chunk("IEND")})},
        WalkCase{"emptyIdatPieces", File({Chunk("IHDR", kWalkHeader), Chunk("IDAT"), Chunk("IDAT", kWalkStream),
                                          Chunk("IDAT"), Chunk("IEND")})},
        // After IEND nothing is read, not even a chunk that would spoil the data.
        WalkCase{"bytesAfterIend", Concatenate(File({Chunk("IHDR", kWalkHeader), Chunk("IDAT", kWalkStream),
                                                     Chunk("IEND"), Chunk("IDAT", Bytes(20, 0xEE))}),
                                               Bytes(7, 0xAB))},
        WalkCase{"noIend", File({Chunk("IHDR", kWalkHeader), Chunk("IDAT", kWalkStream)})},
        // A length past the end of the file is cut to it; the stream still ends properly.
        WalkCase{"idatLengthPastEnd", File({Chunk("IHDR", kWalkHeader),
                                            WithLengthField(Chunk("IDAT", kWalkStream), 0x7FFFFFF0u)})},
        WalkCase{"secondHeaderIgnored",
                 File({Chunk("IHDR", kWalkHeader), Chunk("IHDR", HeaderData(9, 9, 8, 6)), Chunk("IDAT", kWalkStream),
                       Chunk("IEND")})},
        WalkCase{"suggestedPaletteIgnored",
                 File({Chunk("IHDR", kWalkHeader), Chunk("PLTE", {1, 2, 3}), Chunk("IDAT", kWalkStream),
                       Chunk("IEND")})},
        WalkCase{"keyAfterImageDataIgnored", File({Chunk("IHDR", kWalkHeader), Chunk("IDAT", kWalkStream),
                                                   Chunk("tRNS", {0, 1, 0, 2, 0, 3}), Chunk("IEND")})},
        WalkCase{"keyOfWrongLengthIgnored", File({Chunk("IHDR", kWalkHeader), Chunk("tRNS", {0, 1, 0, 2}),
                                                  Chunk("IDAT", kWalkStream), Chunk("IEND")})},
        WalkCase{"streamWithTrailingBytes",
                 File({Chunk("IHDR", kWalkHeader), Chunk("IDAT", Concatenate(kWalkStream, {1, 2, 3})),
                       Chunk("IEND")})}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---------------------------------------------------------------------------
// Exif orientation outside an eXIf chunk: ImageMagick's raw profile text,
// in the 3 x 2 walk image.

// ImageMagick's raw profile text of `profile`: name, length, hex lines.
Bytes RawProfileText(const std::string& name, const Bytes& profile)
{
    // The length is right-aligned in 8 columns: a profile of 32 bytes gives six spaces and "32".
    // The subtraction holds for lengths of up to eight digits.
    std::string text = "\n" + name + "\n" + std::string(8 - std::to_string(profile.size()).size(), ' ') +
                       std::to_string(profile.size());
    static const char* kDigits = "0123456789abcdef";
    for (std::size_t i = 0; i < profile.size(); ++i) {
        // Starts a new line before every 36 bytes, which is 72 digits. At i = 0 this also ends the
        // line with the length.
        if (i % 36 == 0)
            text += '\n';
        text += kDigits[profile[i] >> 4];
        text += kDigits[profile[i] & 15];
    }
    text += '\n';
    return Bytes(text.begin(), text.end());
}

// Lays the parts end to end. An empty part adds nothing, which lets callers pass one where a chunk
// or field is absent.
Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A text chunk field: the text and its terminating zero.
Bytes Text(const std::string& text)
{
    Bytes field(text.begin(), text.end());
    field.push_back(0);
    return field;
}

// The profile opens with the six bytes "Exif" and two zeros ahead of the payload; the app1 case
// below leaves that prefix out. The payload is made for orientation 6, the value expected wherever
// this text is accepted.
const Bytes kExifText = RawProfileText("exif", Joined({{'E', 'x', 'i', 'f', 0, 0}, ExifPayload(6, false)}));
const Bytes kCompressedExifText = Compress(kExifText);

// The walk image with `chunks` between IHDR and IDAT and `late` after IDAT.
Bytes WalkFileWith(const Bytes& chunks, const Bytes& late = {})
{
    // Each argument may hold several chunks joined together or none. An empty one leaves no trace
    // in the file, so the default gives a picture with nothing after its image data.
    return File({Chunk("IHDR", kWalkHeader), chunks, Chunk("IDAT", kWalkStream), late, Chunk("IEND")});
}

struct ExifTextCase {
    const char* name;
    Bytes file;
    // The cases whose text cannot be used expect 1, the upright orientation, so a damaged profile
    // looks the same as none.
    std::uint8_t orientation;
};
void PrintTo(const ExifTextCase& c, std::ostream* out) { *out << c.name; }

class PngExifTextTest : public ::testing::TestWithParam<ExifTextCase> {};

// The pixels are compared as well as the orientation: unusable text must cost the picture nothing,
// and the decoder must report the orientation without turning the pixels itself.
TEST_P(PngExifTextTest, GivesTheOrientationAndThePicture)
{
    const ExifTextCase& c = GetParam();
    for (const LoadedImage& image : DecodeBothWays(c.file)) {
        ASSERT_TRUE(image) << LastCodecFailure().reason;
        EXPECT_EQ(Pixels(image), kWalkPixels);
        EXPECT_EQ(image.orientation, c.orientation);
    }
}

// More text than a compressed raw profile may inflate to.
const Bytes kHugeText = [] {
    // The text begins with a complete profile for orientation 6 and is padded with '0' characters
    // to 5 MiB. Its content would therefore be readable, and an answer of 1 points to the limit on
    // inflated size. The padding compresses to very little, so the file stays small.
    Bytes text = RawProfileText("exif", ExifPayload(6, false));
    text.resize(5u << 20, '0');
    return text;
}();

// A zTXt field has a method byte after its keyword, and iTXt has a flag, a method and two more
// texts, so each form finds its profile at a different offset. In eXIfWinsOverText the eXIf chunk
// comes after the image data and still beats the earlier text, 3 against 6. The
// fewerDigitsThanDeclared case loses its last three characters, the newline and one byte's two
// digits. The keywordWithoutEnd chunk has no zero byte, so a search for one has to stop at the
// chunk's end.
INSTANTIATE_TEST_SUITE_P(
    Chunks, PngExifTextTest,
    ::testing::Values(
        ExifTextCase{"tEXt", WalkFileWith(Chunk("tEXt", Joined({Text("Raw profile type exif"), kExifText}))), 6},
        ExifTextCase{"zTXtAfterImageData",
                     WalkFileWith({}, Chunk("zTXt", Joined({Text("Raw profile type exif"), {0}, kCompressedExifText}))),
                     6},
        ExifTextCase{"iTXtCompressed",
                     WalkFileWith(Chunk("iTXt", Joined({Text("Raw profile type exif"), {1, 0}, Text("en"), Text(""),
                                                        kCompressedExifText}))),
                     6},
        ExifTextCase{"iTXtPlain", WalkFileWith(Chunk("iTXt", Joined({Text("Raw profile type exif"), {0, 0}, Text(""),
                                                                      Text(""), kExifText}))),
                     6},
        ExifTextCase{"app1NameWithoutExifPrefix",
                     WalkFileWith(Chunk("tEXt", Joined({Text("Raw profile type APP1"),
                                                        RawProfileText("APP1", ExifPayload(8, true))}))),
                     8},
        ExifTextCase{"afterAnotherText",
                     WalkFileWith(Joined({Chunk("tEXt", Joined({Text("Comment"), kExifText})),
                                          Chunk("tEXt", Joined({Text("Raw profile type exif"), kExifText}))})),
                     6},
        ExifTextCase{"eXIfWinsOverText",
                     WalkFileWith(Chunk("tEXt", Joined({Text("Raw profile type exif"), kExifText})),
                                  Chunk("eXIf", ExifPayload(3, true))),
                     3},
        ExifTextCase{"otherProfile", WalkFileWith(Chunk("tEXt", Joined({Text("Raw profile type xmp"), kExifText}))),
                     1},
        ExifTextCase{"fewerDigitsThanDeclared",
                     WalkFileWith(Chunk("tEXt", Joined({Text("Raw profile type exif"),
                                                        Bytes(kExifText.begin(), kExifText.end() - 3)}))),
                     1},
        ExifTextCase{"notHex", WalkFileWith(Chunk("tEXt", Joined({Text("Raw profile type exif"),
                                                                   Joined({Bytes(kExifText.begin(), kExifText.end() - 4),
                                                                           {'x', 'y', '\n'}})}))),
                     1},
        ExifTextCase{"zTXtUnknownMethod",
                     WalkFileWith(Chunk("zTXt", Joined({Text("Raw profile type exif"), {1}, kCompressedExifText}))), 1},
        ExifTextCase{"zTXtDamaged",
                     WalkFileWith(Chunk("zTXt", Joined({Text("Raw profile type exif"), {0},
                                                        Bytes(kCompressedExifText.begin(), kCompressedExifText.end() - 9)}))),
                     1},
        ExifTextCase{"iTXtUnknownFlag", WalkFileWith(Chunk("iTXt", Joined({Text("Raw profile type exif"), {2, 0},
                                                                            Text(""), Text(""), kExifText}))),
                     1},
        ExifTextCase{"zTXtInflatingPastTheBound",
                     WalkFileWith(Chunk("zTXt", Joined({Text("Raw profile type exif"), {0}, Compress(kHugeText)}))), 1},
        ExifTextCase{"keywordWithoutEnd", WalkFileWith(Chunk("tEXt", Bytes(100, 'R'))), 1}),
    NameFromPrintedParam());

// The fixtures of ImageMagick's forms, read both ways: every orientation comes.
TEST(PngExifTextTest, WildFixturesGiveTheirOrientations)
{
    // Three prefixes with eight orientations each make 24 files, all decoded on both routes. The
    // trace names the file, since the loops would otherwise hide which one failed.
    for (const char* prefix : {"png_after", "png_app1", "png_text"})
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const std::string name = std::string(prefix) + "_o" + std::to_string(orientation) + ".png";
            SCOPED_TRACE(name);
            for (const LoadedImage& image : DecodeBothWays(WildFixture(name))) {
                ASSERT_TRUE(image) << LastCodecFailure().reason;
                EXPECT_EQ(image.orientation, orientation);
            }
        }
}

// ---------------------------------------------------------------------------
// Files that are refused: no pixels, a reason, and no crash.

struct RefusedCase {
    const char* name;
    Bytes file;
    // The exact status is part of the case. Truncated, Corrupt, BadHeader, Unsupported and
    // TooLarge are told apart, so a file refused for another reason than the intended one fails
    // the test.
    CodecStatus status;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class PngRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PngRefusedTest, GivesNoPixelsAndAReason)
{
    const RefusedCase& c = GetParam();
    // A limit of 0 forces the route in pieces, as DecodeInPieces does. Both routes must arrive at
    // the same status although different inflaters notice the damage. The explicit type on the
    // zero gives the list a single element type.
    for (const std::uint64_t wholeInflateLimit : {kPNGWholeInflateLimit, std::uint64_t{0}}) {
        // The failure is kept outside the decoder's result, so one left by the previous round
        // could pass for this round's answer.
        ClearCodecFailure();
        EXPECT_FALSE(DecodePNG(c.file.data(), c.file.size(), wholeInflateLimit));
        EXPECT_EQ(LastCodecFailure().status, c.status) << LastCodecFailure().reason << " at " << wholeInflateLimit;
        EXPECT_FALSE(LastCodecFailure().reason.empty());
    }
}

// Keeps the stream of the 3 x 2 image under a header of the caller's choice. The stream need not
// fit it, as these cases fail before any rows are matched.
Bytes WalkFileWithHeader(const Bytes& header)
{
    return File({Chunk("IHDR", header), Chunk("IDAT", kWalkStream), Chunk("IEND")});
}

// The counterpart of WalkFileWithHeader: the header is valid here, so a refusal comes from the
// compressed data.
Bytes WalkFileWithStream(const Bytes& stream)
{
    return File({Chunk("IHDR", kWalkHeader), Chunk("IDAT", stream), Chunk("IEND")});
}

// Works on its own copy, so shared constants stay intact. The offset must lie inside the bytes, as
// the index is not checked.
Bytes WithByte(Bytes bytes, std::size_t offset, std::uint8_t value)
{
    bytes[offset] = value;
    return bytes;
}

// Makes an image one row high with an 8-bit index for each pixel, its width being the number of
// indices. Placing the palette after the image data gives a file with every chunk present but in
// an order that must be refused.
Bytes PaletteFile(const Bytes& palette, const Bytes& indices, bool paletteAfterData = false)
{
    const Bytes header = HeaderData(static_cast<std::uint32_t>(indices.size()), 1, 8, 3);
    const Bytes data = Compress(FilteredRows({indices}));
    if (paletteAfterData)
        return File({Chunk("IHDR", header), Chunk("IDAT", data), Chunk("PLTE", palette), Chunk("IEND")});
    return File({Chunk("IHDR", header), Chunk("PLTE", palette), Chunk("IDAT", data), Chunk("IEND")});
}

const Bytes kWalkFile = WalkFileWithStream(kWalkStream);
// Where the IDAT data starts in kWalkFile: signature, IHDR chunk, IDAT head.
constexpr std::size_t kWalkDataOffset = 8 + 25 + 8;

// A stream that ends properly around `rows` instead of the image's rows.
Bytes StreamOfRows(const std::vector<Bytes>& rows, std::uint8_t filter = 0) { return Compress(FilteredRows(rows, filter)); }

// 16385 x 16384 is 268451840 pixels and too large, while 16384 x 16384 is 268435456 and passes the
// bound, so it fails on its tiny data instead. In invalidBlockType the zlib header is valid, but
// the three low bits of 0x07 announce a last block of the reserved type 3. The cases with a wrong
// number of rows use complete streams of 10 or 30 bytes where 20 are due, which counts as Corrupt
// and not as Truncated.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngRefusedTest,
    ::testing::Values(
        RefusedCase{"empty", {}, CodecStatus::BadHeader},
        RefusedCase{"wrongSignature", WithByte(kWalkFile, 1, 'Q'), CodecStatus::BadHeader},
        RefusedCase{"signatureOnly", File({}), CodecStatus::BadHeader},
        RefusedCase{"noHeader", File({Chunk("IDAT", kWalkStream), Chunk("IEND")}), CodecStatus::BadHeader},
        RefusedCase{"headerAfterIend", File({Chunk("IEND"), Chunk("IHDR", kWalkHeader), Chunk("IDAT", kWalkStream)}),
                    CodecStatus::BadHeader},
        RefusedCase{"headerCutShort", WalkFileWithHeader(Bytes(kWalkHeader.begin(), kWalkHeader.end() - 1)),
                    CodecStatus::Truncated},
        RefusedCase{"fileEndsInHeader", Bytes(kWalkFile.begin(), kWalkFile.begin() + 20), CodecStatus::Truncated},
        RefusedCase{"compressionMethod1", WalkFileWithHeader(HeaderData(3, 2, 8, 2, 0, 1)), CodecStatus::Unsupported},
        RefusedCase{"filterMethod1", WalkFileWithHeader(HeaderData(3, 2, 8, 2, 0, 0, 1)), CodecStatus::Unsupported},
        RefusedCase{"interlaceMethod2", WalkFileWithHeader(HeaderData(3, 2, 8, 2, 2)), CodecStatus::Unsupported},
        RefusedCase{"colourType1", WalkFileWithHeader(HeaderData(3, 2, 8, 1)), CodecStatus::BadHeader},
        RefusedCase{"colourType5", WalkFileWithHeader(HeaderData(3, 2, 8, 5)), CodecStatus::BadHeader},
        RefusedCase{"colourType7", WalkFileWithHeader(HeaderData(3, 2, 8, 7)), CodecStatus::BadHeader},
        RefusedCase{"greyDepth3", WalkFileWithHeader(HeaderData(3, 2, 3, 0)), CodecStatus::BadHeader},
        RefusedCase{"rgbDepth4", WalkFileWithHeader(HeaderData(3, 2, 4, 2)), CodecStatus::BadHeader},
        RefusedCase{"paletteDepth16", WalkFileWithHeader(HeaderData(3, 2, 16, 3)), CodecStatus::BadHeader},
        RefusedCase{"greyAlphaDepth1", WalkFileWithHeader(HeaderData(3, 2, 1, 4)), CodecStatus::BadHeader},
        RefusedCase{"depth0", WalkFileWithHeader(HeaderData(3, 2, 0, 0)), CodecStatus::BadHeader},
        RefusedCase{"zeroWidth", WalkFileWithHeader(HeaderData(0, 2, 8, 2)), CodecStatus::BadHeader},
        RefusedCase{"zeroHeight", WalkFileWithHeader(HeaderData(3, 0, 8, 2)), CodecStatus::BadHeader},
        RefusedCase{"largestDeclaredSize", WalkFileWithHeader(HeaderData(0xFFFFFFFFu, 0xFFFFFFFFu, 8, 2)),
                    CodecStatus::TooLarge},
        RefusedCase{"justAboveSizeBound", WalkFileWithHeader(HeaderData(16385, 16384, 8, 0)), CodecStatus::TooLarge},
        // Within the bound, but the data could never inflate to that size:
        // refused before the image's buffers are allocated.
        RefusedCase{"largeWithTinyData", WalkFileWithHeader(HeaderData(16384, 16384, 8, 6)), CodecStatus::Truncated},
        RefusedCase{"paletteWithoutPlte", WalkFileWithHeader(HeaderData(3, 2, 8, 3)), CodecStatus::Corrupt},
        RefusedCase{"plteNotWholeEntries", PaletteFile({1, 2, 3, 4}, {0}), CodecStatus::Corrupt},
        RefusedCase{"plteEmpty", PaletteFile({}, {0}), CodecStatus::Corrupt},
        RefusedCase{"plteOver256Entries", PaletteFile(Bytes(3 * 257, 9), {0}), CodecStatus::Corrupt},
        RefusedCase{"plteAfterImageData", PaletteFile({1, 2, 3}, {0}, true), CodecStatus::Corrupt},
        RefusedCase{"indexBeyondPalette", PaletteFile({1, 2, 3, 4, 5, 6}, {0, 1, 2}), CodecStatus::Corrupt},
        RefusedCase{"noImageData", File({Chunk("IHDR", kWalkHeader), Chunk("IEND")}), CodecStatus::Truncated},
        RefusedCase{"zlibHeaderDamaged", WalkFileWithStream(WithByte(kWalkStream, 0, 0x77)), CodecStatus::Corrupt},
        RefusedCase{"invalidBlockType", WalkFileWithStream({0x78, 0xDA, 0x07, 0, 0, 0, 0, 0}), CodecStatus::Corrupt},
        RefusedCase{"checksumDamaged",
                    WalkFileWithStream(WithByte(kWalkStream, kWalkStream.size() - 1,
                                                static_cast<std::uint8_t>(kWalkStream.back() ^ 0xFF))),
                    CodecStatus::Corrupt},
        RefusedCase{"streamCutShort", WalkFileWithStream(StreamPart(0, kWalkStream.size() - 6)),
                    CodecStatus::Truncated},
        RefusedCase{"fileCutInImageData", Bytes(kWalkFile.begin(), kWalkFile.begin() + kWalkDataOffset + 5),
                    CodecStatus::Truncated},
        RefusedCase{"oneRowTooFew", WalkFileWithStream(StreamOfRows({{1, 2, 3, 4, 5, 6, 7, 8, 9}})),
                    CodecStatus::Corrupt},
        RefusedCase{"oneRowTooMany", WalkFileWithStream(StreamOfRows({Bytes(9, 1), Bytes(9, 2), Bytes(9, 3)})),
                    CodecStatus::Corrupt},
        RefusedCase{"filterType5", WalkFileWithStream(StreamOfRows({Bytes(9, 1), Bytes(9, 2)}, 5)),
                    CodecStatus::Corrupt},
        RefusedCase{"filterType255", WalkFileWithStream(StreamOfRows({Bytes(9, 1), Bytes(9, 2)}, 255)),
                    CodecStatus::Corrupt},
        RefusedCase{"interlacedFilterType5",
                    File({Chunk("IHDR", HeaderData(1, 1, 8, 0, 1)), Chunk("IDAT", StreamOfRows({{7}}, 5)),
                          Chunk("IEND")}),
                    CodecStatus::Corrupt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---------------------------------------------------------------------------
// Hostile input: cut at every length and with every byte flipped, the
// decoder either refuses the file or decodes it completely; never a crash.

std::vector<Bytes> HostileSeeds()
{
    // The plain walk file joins three small ones from libpng that bring in a palette with alpha, a
    // 16-bit colour key and interlacing. They are kept tiny because the tests decode them again
    // for each byte.
    std::vector<Bytes> seeds{kWalkFile};
    const ReferenceCase sources[] = {
        {"hostilePalette", PNG_COLOR_TYPE_PALETTE, 2, true, 5, 3, Transparency::PaletteAlpha, 0},
        {"hostileGreyKey", PNG_COLOR_TYPE_GRAY, 16, false, 3, 2, Transparency::ColourKey, 0},
        {"hostileRgba", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, 4, 3, Transparency::None, 0}};
    for (const ReferenceCase& source : sources) {
        Bytes file;
        // A seed that libpng cannot write is left out without a message here, so the truncation
        // test counts the seeds before it uses them.
        if (EncodeWithLibpng(MakeSource(source), file))
            seeds.push_back(file);
    }
    return seeds;
}

TEST(PngHostileInputTest, EveryTruncationIsRefusedOrDecodesFully)
{
    const std::vector<Bytes> seeds = HostileSeeds();
    ASSERT_EQ(seeds.size(), 4u) << "libpng could not write a seed";
    for (const Bytes& seed : seeds) {
        LoadedImage whole = Decode(seed);
        ASSERT_TRUE(whole) << LastCodecFailure().reason;
        const Bytes expected = Pixels(whole);
        // Starts with the empty file and stops one byte short of the whole, which was decoded just
        // above as the yardstick.
        for (std::size_t length = 0; length < seed.size(); ++length) {
            const Bytes cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(length));
            for (const LoadedImage& image : DecodeBothWays(cut))
                if (image) {
                    // Success is allowed, since a file that lost no more than its IEND chunk still
                    // has its full picture. It must then be the whole picture: rows missing or
                    // left unfilled would differ from the expected bytes.
                    EXPECT_EQ(Pixels(image), expected) << "cut at " << length;
                }
        }
    }
}

// Whatever a damaged file decodes to, its whole buffer is readable (checked
// under AddressSanitizer) and the probes answer the same size and depth.
TEST(PngHostileInputTest, FlippedBytesDecodeConsistentlyOrAreRefused)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("damaged.png");
    // The masks flip the lowest bit, the highest bit and the whole byte: a length of 13 becomes
    // 12, 141 or 242. Small errors and huge lengths are thus both tried at each offset, signature
    // and checksums included.
    for (const Bytes& seed : HostileSeeds())
        for (std::size_t offset = 0; offset < seed.size(); ++offset)
            for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
                Bytes damaged = seed;
                damaged[offset] ^= mask;
                LoadedImage image = Decode(damaged);
                // Refusal is a proper answer for a damaged file, and there is nothing to compare
                // it with. The pixels of an accepted file are not compared either, since a flipped
                // byte may change a palette colour, say.
                if (!image)
                    continue;
                // Pixels copies the buffer from end to end, so this line is also the one that
                // reads every byte the header promises.
                EXPECT_FALSE(Pixels(image).empty());
                // Written only for files that decoded, because the probes have to agree with a
                // picture and a refused file has none.
                WriteBytes(path, damaged);
                EXPECT_EQ(GetPNGWidth(path), static_cast<int>(image.width)) << "offset " << offset;
                EXPECT_EQ(GetPNGHeight(path), static_cast<int>(image.height)) << "offset " << offset;
                EXPECT_EQ(GetPNGBitsPerPixel(path), static_cast<int>(image.bitsPerPixel)) << "offset " << offset;
            }
}

// A file cut anywhere inside its image data never decodes.
TEST(PngHostileInputTest, CutImageDataIsAlwaysRefused)
{
    // Starts at offset 41, with no byte of image data, and ends one byte short of the full stream.
    // One step further the stream would be complete, and the decoder accepts files whose end is
    // missing.
    for (std::size_t length = kWalkDataOffset; length < kWalkDataOffset + kWalkStream.size(); ++length) {
        const Bytes cut(kWalkFile.begin(), kWalkFile.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(Decode(cut)) << "cut at " << length;
    }
}

// ---------------------------------------------------------------------------
// Row filters and the Paeth predictor.

struct PaethCase {
    // The neighbours are the decoded bytes to the left, above and above left. They are ints
    // because a + b - c runs from -255 to 510 and must not wrap.
    int a, b, c;
    std::uint8_t expected;
};
// NameFromPrintedParam makes the test names from this text, so the three numbers have to differ
// from case to case.
void PrintTo(const PaethCase& c, std::ostream* out) { *out << "a " << c.a << ", b " << c.b << ", c " << c.c; }

class PaethPredictorTest : public ::testing::TestWithParam<PaethCase> {};

// The predictor takes the neighbour nearest to p = a + b - c. The order on a tie is a, b, c, and
// encoder and decoder must share it or the rows decode to wrong bytes.
TEST_P(PaethPredictorTest, PicksNearestNeighbourWithTiesToLeftThenUp)
{
    const PaethCase& c = GetParam();
    EXPECT_EQ(PaethPredictor(c.a, c.b, c.c), c.expected);
}

// For 200, 250, 10 the estimate is 440, at distances 240, 190 and 430, so b wins; clamping p to
// 255 first would pick b as well but with other distances. For 3, 0, 2 it is 1 at distances 2, 1
// and 1, and the tie goes to b.
INSTANTIATE_TEST_SUITE_P(Cases, PaethPredictorTest,
                         ::testing::Values(PaethCase{7, 7, 7, 7},       // all equal: a
                                           PaethCase{10, 20, 10, 20},   // pb smallest: b
                                           PaethCase{5, 5, 9, 5},       // pa = pb < pc: a
                                           PaethCase{3, 0, 2, 0},       // pb = pc < pa: b
                                           PaethCase{0, 4, 2, 2},       // pc smallest: c
                                           PaethCase{255, 0, 255, 0},   // p = 0
                                           PaethCase{0, 0, 255, 0},     // p negative
                                           PaethCase{200, 250, 10, 250} // p above 255
                                           ), NameFromPrintedParam());

struct UnfilterCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    // The distance back to the left neighbour: filters work on bytes, but left means the same byte
    // of the previous pixel.
    std::uint32_t bytesPerPixel;
    Bytes filtered; // top row first, each with its filter type byte
    Bytes expected; // bottom row first
};
void PrintTo(const UnfilterCase& c, std::ostream* out) { *out << c.name; }

class UnfilterRowsTest : public ::testing::TestWithParam<UnfilterCase> {};

TEST_P(UnfilterRowsTest, UndoesTheFilters)
{
    const UnfilterCase& c = GetParam();
    // The function gets no length, so the filtered bytes must hold height rows of 1 + width *
    // bytesPerPixel bytes each; a shorter list would be read past its end.
    auto pixels = UnfilterPNGRows(c.width, c.height, c.bytesPerPixel, c.filtered.data());
    ASSERT_TRUE(pixels);
    // The expected size sets how much is read, so it has to equal width * height * bytesPerPixel
    // for the comparison to cover the whole result.
    EXPECT_EQ(Bytes(pixels.get(), pixels.get() + c.expected.size()), c.expected);
}

// Sums wrap at 256: in subWrapsModulo256 200 + 100 gives 44, and in upAddsAbove 6 + 250 gives 0.
// Neighbours outside the image count as zero, so on the first row Up changes nothing, Average adds
// half the left byte and Paeth acts like Sub. In paethStepsByWholePixels the third byte has a =
// 11, b = 3, c = 1; the estimate 13 is nearest to a, so 11 + 1 = 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnfilterRowsTest,
    ::testing::Values(
        UnfilterCase{"none", 2, 1, 1, {0, 9, 8}, {9, 8}},
        UnfilterCase{"subAddsLeft", 3, 1, 1, {1, 10, 5, 7}, {10, 15, 22}},
        UnfilterCase{"subWrapsModulo256", 2, 1, 1, {1, 200, 100}, {200, 44}},
        UnfilterCase{"subStepsByWholePixels", 2, 1, 3, {1, 1, 2, 3, 10, 20, 30}, {1, 2, 3, 11, 22, 33}},
        UnfilterCase{"upOnFirstRowAddsZero", 2, 1, 1, {2, 9, 8}, {9, 8}},
        UnfilterCase{"upAddsAbove", 2, 2, 1, {0, 5, 6, 2, 1, 250}, {6, 0, 5, 6}},
        // a = 255, b = 254: the predictor is floor(509 / 2) = 254.
        UnfilterCase{"averageFloors", 2, 2, 1, {0, 0, 254, 3, 255, 0}, {255, 254, 0, 254}},
        UnfilterCase{"averageFirstRowHalvesLeft", 2, 1, 1, {3, 100, 0}, {100, 50}},
        // a = b = c = 7 predicts 7; the first byte has only b = 7 above.
        UnfilterCase{"paethAllEqual", 2, 2, 1, {0, 7, 7, 4, 0, 1}, {7, 8, 7, 7}},
        // The second byte has a = 10, b = 20, c = 10, which predicts b.
        UnfilterCase{"paethPicksUp", 2, 2, 1, {0, 10, 20, 4, 0, 5}, {10, 25, 10, 20}},
        UnfilterCase{"paethFirstRowIsSub", 3, 1, 1, {4, 5, 5, 5}, {5, 10, 15}},
        UnfilterCase{"paethStepsByWholePixels",
                     2,
                     2,
                     2,
                     {0, 1, 2, 3, 4, 4, 10, 20, 1, 1},
                     // Bottom row: 11, 22, then left (11, 22) vs up (3, 4) vs upper-left (1, 2).
                     {11, 22, 12, 23, 1, 2, 3, 4}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The first row has the valid type 0 and the second has type 5, so the error turns up after a row
// has already been decoded. A plain TEST may share the suite's name, because the parameterised
// tests are registered under the prefix Cases.
TEST(UnfilterRowsTest, UnknownFilterTypeGivesNull)
{
    const Bytes filtered{0, 1, 2, 5, 3, 4};
    ClearCodecFailure();
    EXPECT_FALSE(UnfilterPNGRows(2, 2, 1, filtered.data()));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::Corrupt);
}

// ---------------------------------------------------------------------------
// Header reading and probes.

TEST(PngProbeTest, HeaderFieldsAreReadFromAnyCaseIhdrAfterOtherChunks)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("fields.png");
    // The header has to be found behind a 300-byte chunk and under a lower-case name, and the file
    // has no image data because reading the header needs none. A width of 70000 does not fit in 16
    // bits, so a reader that dropped the upper bytes would show here.
    WriteBytes(path, File({Chunk("tEXt", Bytes(300, 'x')), Chunk("ihdr", HeaderData(70000, 3, 16, 6, 1)),
                           Chunk("IEND")}));
    PNGHeader header;
    ASSERT_TRUE(ReadPNGHeader(path, header));
    EXPECT_EQ(header.width, 70000u);
    EXPECT_EQ(header.height, 3u);
    EXPECT_EQ(header.bitDepth, 16);
    EXPECT_EQ(header.colourType, 6);
    EXPECT_EQ(header.compression, 0);
    EXPECT_EQ(header.filter, 0);
    EXPECT_EQ(header.interlace, 1);
}

struct ProbeCase {
    const char* name;
    Bytes file;
    int width;
    int height;
    // The depth the loader would deliver, or -1 where the header or the palette rules out
    // decoding. Width and height can still be known in that case.
    int bitsPerPixel;
};
void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class PngProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(PngProbeTest, AnswersFromTheHeader)
{
    const ProbeCase& c = GetParam();
    TemporaryDirectory directory;
    const std::string path = directory.File("probe.png");
    WriteBytes(path, c.file);
    EXPECT_EQ(GetPNGWidth(path), c.width);
    EXPECT_EQ(GetPNGHeight(path), c.height);
    EXPECT_EQ(GetPNGBitsPerPixel(path), c.bitsPerPixel);
    PNGHeader header;
    // The height tells whether a header could be read. The width would not do: in
    // widthAboveIntRange it answers -1 although the header itself is read.
    EXPECT_EQ(ReadPNGHeader(path, header), c.height >= 0);
    // The loader never delivers a depth the probe denies.
    LoadedImage image = LoadPNG(path);
    // Checked in one direction only. A depth of -1 must mean that loading fails, but a known depth
    // does not promise success, as in widthAboveIntRange, where the data does not belong to the
    // declared size.
    if (c.bitsPerPixel < 0) {
        EXPECT_FALSE(image);
    }
}

// 0x80000000 is 2147483648, one more than a 32-bit int can hold, so that width alone answers -1
// while height and depth are still given. In headerCutShort 25 bytes leave 9 of the 13 header
// bytes after the signature and the chunk's head, so nothing is answered. A palette image without
// a palette ahead of its data keeps its size and loses its depth.
INSTANTIATE_TEST_SUITE_P(
    Files, PngProbeTest,
    ::testing::Values(
        ProbeCase{"compressionMethod1", WalkFileWithHeader(HeaderData(3, 2, 8, 2, 0, 1)), 3, 2, -1},
        ProbeCase{"invalidColourType", WalkFileWithHeader(HeaderData(4, 5, 8, 7)), 4, 5, -1},
        ProbeCase{"paletteWithoutPlte", WalkFileWithHeader(HeaderData(3, 2, 8, 3)), 3, 2, -1},
        ProbeCase{"plteAfterImageData", PaletteFile({1, 2, 3}, {0}, true), 1, 1, -1},
        ProbeCase{"widthAboveIntRange", WalkFileWithHeader(HeaderData(0x80000000u, 2, 8, 2)), -1, 2, 24},
        ProbeCase{"noHeader", File({Chunk("IDAT", kWalkStream), Chunk("IEND")}), -1, -1, -1},
        ProbeCase{"headerAfterIend", File({Chunk("IEND"), Chunk("IHDR", kWalkHeader)}), -1, -1, -1},
        ProbeCase{"headerCutShort", Bytes(kWalkFile.begin(), kWalkFile.begin() + 25), -1, -1, -1},
        ProbeCase{"wrongSignature", WithByte(kWalkFile, 0, 0x88), -1, -1, -1},
        ProbeCase{"emptyFile", {}, -1, -1, -1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PngProbeTest, MissingFileAnswersMinusOne)
{
    const std::string path = "/nonexistent/x.png";
    EXPECT_EQ(GetPNGWidth(path), -1);
    EXPECT_EQ(GetPNGHeight(path), -1);
    EXPECT_EQ(GetPNGBitsPerPixel(path), -1);
    PNGHeader header;
    EXPECT_FALSE(ReadPNGHeader(path, header));
    // Clears what earlier calls may have left, so that CannotOpen is known to come from this
    // LoadPNG.
    ClearCodecFailure();
    EXPECT_FALSE(LoadPNG(path));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::CannotOpen);
}

// On Linux a directory can be opened for reading and fails only when it is read, so a successful
// open alone does not make it a PNG file.
TEST(PngProbeTest, DirectoryIsNotAFile)
{
    TemporaryDirectory directory;
    EXPECT_EQ(GetPNGWidth(directory.Path().string()), -1);
    EXPECT_EQ(GetPNGBitsPerPixel(directory.Path().string()), -1);
}

} // namespace
