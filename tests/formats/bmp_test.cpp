/*
 * Tests the BMP reader, writer and header probes against files assembled byte by byte, so the
 * expected layout does not depend on the writer. BmpParts and the builder functions make files in
 * many header, depth and compression forms, and tables of cases pair each with the picture or the
 * failure it must give. The accepted variants are used again cut short and with changed bytes.
 * Pixels in memory are tightly packed R, G, B with the bottom row first, while files store B, G, R
 * in padded rows, so most expectations turn on that conversion.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "formats/Bmp.h"
#include "formats/ByteOrder.h"
#include "formats/SwapRedBlue.h"
#include "support/CodecTestSupport.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Handed to the shared helpers, which compare what the probes say about a file with the expected
// shape.
const HeaderProbes kBMPProbes{GetBMPWidth, GetBMPHeight, GetBMPBitsPerPixel};
using Rgb = std::array<std::uint8_t, 3>;

// Rows in file order, each padded to 4 bytes.
Bytes PaddedRows(const std::vector<Bytes>& rows)
{
    Bytes data;
    for (Bytes row : rows) {
        // Rounds up to a multiple of 4: 3 bytes become 4, 4 stay 4 and 5 become 8. The loop works
        // on a copy, so the caller's rows keep their length.
        row.resize((row.size() + 3) / 4 * 4, 0);
        data.insert(data.end(), row.begin(), row.end());
    }
    return data;
}

// A colour table as files store it: B, G, R, reserved.
Bytes PaletteBytes(const std::vector<Rgb>& colours)
{
    Bytes table;
    // Rgb holds red first, so the order is turned round: {255, 0, 0} is stored as 0, 0, 255, 0.
    for (const Rgb& c : colours)
        table.insert(table.end(), {c[2], c[1], c[0], 0});
    return table;
}

// A Windows BMP file. Masks sit at offset 54 whatever the header size:
// inside a V4/V5 header, or right after a 40-byte one (before the palette).
struct BmpParts {
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t infoSize = 40;
    // Red, green, blue and, when there is a fourth, alpha.
    std::vector<std::uint32_t> masks;
    // Already in file form, 4 bytes an entry; BuildBMP derives the colour count from its size.
    Bytes palette;
    // Copied into the file as it is. Uncompressed rows need PaddedRows first, while run-length
    // data has no row padding.
    Bytes data;

    // The setters return the object itself, so a case can chain just the fields it changes from a
    // 1 x 1, 24-bit, uncompressed default.
    BmpParts& Size(std::int32_t w, std::int32_t h)
    {
        width = w;
        height = h;
        return *this;
    }
    // The codings used below are 1 for 8-bit runs, 2 for 4-bit runs, 3 for bit fields and 6 for
    // bit fields with alpha.
    BmpParts& Bits(std::uint16_t bits, std::uint32_t coding = 0)
    {
        bitCount = bits;
        compression = coding;
        return *this;
    }
    BmpParts& InfoSize(std::uint32_t size)
    {
        infoSize = size;
        return *this;
    }
    BmpParts& Masks(std::vector<std::uint32_t> values)
    {
        masks = std::move(values);
        return *this;
    }
    BmpParts& Palette(Bytes table)
    {
        palette = std::move(table);
        return *this;
    }
    BmpParts& Data(Bytes bytes)
    {
        data = std::move(bytes);
        return *this;
    }
};

Bytes BuildBMP(const BmpParts& parts)
{
    // Starts as 14 bytes of file header plus the info header, all zero, so fields not set below
    // read as 0. The info header must be at least 36 bytes long, as the last fixed field written
    // ends at offset 50.
    Bytes file(14 + parts.infoSize, 0);
    file[0] = 'B';
    file[1] = 'M';
    WriteLE32(&file[14], parts.infoSize);
    WriteLE32(&file[18], static_cast<std::uint32_t>(parts.width));
    // A negative height, which marks a file stored top row first, goes in as two's complement: -2
    // becomes 0xFFFFFFFE.
    WriteLE32(&file[22], static_cast<std::uint32_t>(parts.height));
    WriteLE16(&file[26], 1);
    WriteLE16(&file[28], parts.bitCount);
    WriteLE32(&file[30], parts.compression);
    // Number of colours in the table; 8 palette bytes give 2, and no palette gives 0.
    WriteLE32(&file[46], static_cast<std::uint32_t>(parts.palette.size() / 4));
    // A 40-byte header ends at offset 54, so the masks need extra room there. Longer headers
    // already contain that space.
    if (parts.infoSize == 40)
        file.resize(file.size() + 4 * parts.masks.size(), 0);
    for (std::size_t i = 0; i < parts.masks.size(); ++i)
        WriteLE32(&file[54 + 4 * i], parts.masks[i]);
    file.insert(file.end(), parts.palette.begin(), parts.palette.end());
    // Has to run after the masks and palette and before the pixels, when the file's size is
    // exactly where the pixels start. With a 40-byte header and two colours that is 14 + 40 + 8 =
    // 62.
    WriteLE32(&file[10], static_cast<std::uint32_t>(file.size()));
    file.insert(file.end(), parts.data.begin(), parts.data.end());
    // The total size is known only once the pixels are in.
    WriteLE32(&file[2], static_cast<std::uint32_t>(file.size()));
    return file;
}

// A BMP file as other programs write it: 40-byte header, rows in file order.
Bytes BuildBMP(std::int32_t width, std::int32_t height, std::uint16_t bitCount, const Bytes& palette,
               const std::vector<Bytes>& fileRows, std::uint32_t compression = 0)
{
    return BuildBMP(
        BmpParts().Size(width, height).Bits(bitCount, compression).Palette(palette).Data(PaddedRows(fileRows)));
}

// An OS/2 1.x file: 12-byte core header with 16-bit sizes, 3-byte table entries.
Bytes BuildOS2BMP(std::uint16_t width, std::uint16_t height, std::uint16_t bitCount, const std::vector<Rgb>& colours,
                  const std::vector<Bytes>& fileRows)
{
    // 14 bytes of file header and 12 of core header. With 16-bit sizes the bit count lands at
    // offset 24 instead of 28.
    Bytes file(26, 0);
    file[0] = 'B';
    file[1] = 'A';
    WriteLE32(&file[14], 12);
    WriteLE16(&file[18], width);
    WriteLE16(&file[20], height);
    WriteLE16(&file[22], 1);
    WriteLE16(&file[24], bitCount);
    // Entries have no reserved byte here, so PaletteBytes cannot be used.
    for (const Rgb& c : colours)
        file.insert(file.end(), {c[2], c[1], c[0]});
    WriteLE32(&file[10], static_cast<std::uint32_t>(file.size()));
    const Bytes data = PaddedRows(fileRows);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// The pixels `indices` (bottom row first) stand for, as R, G, B.
Bytes ColoursOf(const std::vector<std::uint8_t>& indices, const std::vector<Rgb>& colours)
{
    Bytes pixels;
    // The lookup is unchecked, so each index must be below colours.size().
    for (std::uint8_t index : indices)
        pixels.insert(pixels.end(), colours[index].begin(), colours[index].end());
    return pixels;
}

// Red and blue differ in each colour, so a swapped channel order shows up whichever entry is used.
// As the colours are not grey, pictures that use this table must load as 24-bit.
const std::vector<Rgb> kColours{{255, 0, 0}, {0, 0, 255}, {10, 200, 30}, {250, 250, 5}, {90, 40, 140}};

struct RoundTripCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerPixel;
};
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class BmpRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(BmpRoundTripTest, WritesAndReadsBackTheSamePixels)
{
    const RoundTripCase& c = GetParam();
    TemporaryDirectory directory;
    const std::string path = directory.File("image.bmp");
    // The memory picture has no padding: 7 x 4 at 24 bits takes 84 bytes. The seed comes from the
    // size, so a case gets the same bytes on each run.
    const Bytes pixels = SeededBytes(std::size_t{c.width} * c.height * c.bitsPerPixel / 8, c.width * 31 + c.height);
    // SwapRedBlue works in place, so a save that ran it on the caller's pixels would differ from
    // this copy.
    const Bytes before = pixels;

    ASSERT_TRUE(SaveBMP(path, c.width, c.height, c.bitsPerPixel, pixels.data()));
    EXPECT_EQ(pixels, before) << "the caller's buffer must not change";

    const Bytes file = ReadBytes(path);
    // For 7 pixels of 24 bits, 21 bytes round up to 24, so four rows take 96 and the whole file 54
    // + 96 = 150.
    const std::uint32_t stride = (c.width * c.bitsPerPixel / 8 + 3) / 4 * 4;
    // An 8-bit file carries a table of 256 entries of 4 bytes.
    const std::uint32_t table = c.bitsPerPixel == 8 ? 1024 : 0;
    ASSERT_EQ(file.size(), 54 + table + stride * c.height);
    EXPECT_EQ(ReadLE32(&file[2]), file.size());
    EXPECT_EQ(ReadLE32(&file[10]), 54 + table);
    // Offset 34 holds the size of the pixel data, row padding included.
    EXPECT_EQ(ReadLE32(&file[34]), stride * c.height);

    LoadedImage loaded = LoadBMP(path);
    ASSERT_TRUE(loaded);
    const ImageShape shape{c.width, c.height, c.bitsPerPixel};
    ExpectShape(loaded, shape);
    EXPECT_EQ(DecodedBytes(loaded), pixels);
    ExpectProbesAnswer(kBMPProbes, path, shape);
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpRoundTripTest,
                         ::testing::Values(RoundTripCase{"grey", 5, 3, 8}, RoundTripCase{"rgb", 7, 4, 24},
                                           RoundTripCase{"rgba", 3, 5, 32}, RoundTripCase{"rgbOnePixelWide", 1, 4, 24},
                                           RoundTripCase{"greyOnePixel", 1, 1, 8}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(BmpTest, OnePixelWideRowIsPaddedToFourBytes)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("narrow.bmp");
    const Bytes pixels{10, 20, 30, 40, 50, 60};
    ASSERT_TRUE(SaveBMP(path, 1, 2, 24, pixels.data()));
    const Bytes file = ReadBytes(path);
    ASSERT_EQ(file.size(), 54u + 8u);
    // Each row becomes B, G, R and one zero byte. The rows keep their order, since memory and file
    // both start at the bottom.
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()), (Bytes{30, 20, 10, 0, 60, 50, 40, 0}));
}

TEST(BmpTest, GreyFileHasGreyRampTable)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("grey.bmp");
    const Bytes pixels{0, 128, 255, 7};
    ASSERT_TRUE(SaveBMP(path, 2, 2, 8, pixels.data()));
    const Bytes file = ReadBytes(path);
    EXPECT_EQ(ReadLE32(&file[46]), 256u);
    // Entry i starts at 54 + 4 * i and must hold i three times and then a zero, checked here for
    // 255 and 9.
    EXPECT_EQ(Bytes(file.begin() + 54 + 4 * 255, file.begin() + 54 + 4 * 256), (Bytes{255, 255, 255, 0}));
    EXPECT_EQ(Bytes(file.begin() + 54 + 4 * 9, file.begin() + 54 + 4 * 10), (Bytes{9, 9, 9, 0}));
}

TEST(BmpTest, ThirtyTwoBitKeepsAlphaAndSwapsToRGBA)
{
    const Bytes file = BuildBMP(1, 1, 32, {}, {{1, 2, 3, 4}});
    LoadedImage image = DecodeBMP(file.data(), file.size());
    ASSERT_TRUE(image);
    // Bytes 1 and 3 change places and the fourth stays where it is as alpha.
    EXPECT_EQ(DecodedBytes(image), (Bytes{3, 2, 1, 4}));
}

TEST(BmpTest, TopDownFileLoadsBottomRowFirst)
{
    // Stored top row first: rows (1,2,3) then (4,5,6) with a negative height.
    const Bytes file = BuildBMP(1, -2, 24, {}, {{3, 2, 1}, {6, 5, 4}});
    LoadedImage image = DecodeBMP(file.data(), file.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image.height, 2u);
    // The row stored last is the bottom one, so it comes first in memory.
    EXPECT_EQ(DecodedBytes(image), (Bytes{4, 5, 6, 1, 2, 3}));
}

TEST(BmpTest, TopDownProbeAnswersPositiveHeight)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("topdown.bmp");
    WriteBytes(path, BuildBMP(1, -2, 24, {}, {{3, 2, 1}, {6, 5, 4}}));
    // The raw field holds -2, but callers are given the size without the direction.
    EXPECT_EQ(GetBMPHeight(path), 2);
}

TEST(BmpTest, ColourPaletteLoadsAsRGB)
{
    // Two colours: index 0 is blue, index 1 is red (table entries are B, G, R, 0).
    const Bytes palette{255, 0, 0, 0, 0, 0, 255, 0};
    const Bytes file = BuildBMP(2, 1, 8, palette, {{1, 0}});
    LoadedImage image = DecodeBMP(file.data(), file.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image.bitsPerPixel, 24u);
    EXPECT_EQ(DecodedBytes(image), (Bytes{255, 0, 0, 0, 0, 255}));

    TemporaryDirectory directory;
    const std::string path = directory.File("palette.bmp");
    WriteBytes(path, file);
    // The header says 8 bits, yet the probe has to answer what LoadBMP would deliver, and that
    // depends on the colours in the table.
    EXPECT_EQ(GetBMPBitsPerPixel(path), 24);
}

TEST(BmpTest, GreyRampOrMissingTableLoadsAsGrey)
{
    Bytes ramp;
    for (int i = 0; i < 256; ++i)
        ramp.insert(ramp.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
    // In both files the index is itself the grey value: the ramp maps 17 to 17, and without a
    // table the index is used directly.
    for (const Bytes& palette : {ramp, Bytes{}}) {
        const Bytes file = BuildBMP(2, 1, 8, palette, {{17, 200}});
        LoadedImage image = DecodeBMP(file.data(), file.size());
        ASSERT_TRUE(image);
        EXPECT_EQ(image.bitsPerPixel, 8u);
        EXPECT_EQ(DecodedBytes(image), (Bytes{17, 200}));
    }
}

TEST(BmpTest, IndexBeyondPaletteIsRefused)
{
    // The table has two entries, so 1 is the last valid index and 2 must fail instead of reading
    // past the end.
    const Bytes file = BuildBMP(2, 1, 8, {255, 0, 0, 0, 0, 0, 255, 0}, {{1, 2}});
    EXPECT_FALSE(DecodeBMP(file.data(), file.size()));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::Corrupt);
}

class BmpVariantTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BmpVariantTest, DecodesToThePictureAndProbesAgree)
{
    // Each case gives a file, the shape it must load as and its pixels; the probes are asked about
    // the same bytes.
    ExpectDecodesAndProbes(DecodeBMP, kBMPProbes, GetParam(), "variant.bmp");
}

// Run-length data: count+index runs, escapes 0 0 (end of line), 0 1 (end of
// bitmap), 0 2 dx dy (move), 0 n (n indices, padded to 16 bits).
const Bytes kRle8Data{
    2, 1, 0, 2, 1, 0, 1, 2, 0, 0, // row 0: 1 1, move right 1, 2
    0, 3, 0, 1, 2, 0, 1, 3, 0, 0, // row 1: absolute 0 1 2 (+1 pad byte), then 3
    0, 1,                         // end of bitmap: row 2 is skipped
};
// A run repeats its two half-byte indices in turn, so 5 times 0x12 gives 1 2 1 2 1. Five literal
// indices fill two and a half bytes, and one more byte pads them to an even count.
const Bytes kRle4Data{
    5, 0x12, 0,    0,                   // row 0: 1 2 1 2 1
    0, 5,    0x34, 0x01, 0x20, 0, 0, 1, // row 1: absolute 3 4 0 1 2 (3 bytes + 1 pad), end of bitmap
};

// Neither table is the 0 to 255 ramp, so the grey values must be looked up: index 1 gives 200 here
// and 255 in the next one.
const std::vector<Rgb> kGreyLevels{{10, 10, 10}, {200, 200, 200}};
const std::vector<Rgb> kBlackWhite{{0, 0, 0}, {255, 255, 255}};

// Pixels that run-length data skips take index 0, as in the gap and the last row of "rle8". A
// 5-bit 1 widens to 8 and a 6-bit 1 to 4, so 0x0801 in 5-6-5 gives 8, 0, 8. A 4-bit value is
// doubled, so 0x8F01 with alpha on top gives red 255, green 0, blue 17, alpha 136. In
// "v4AlphaMask" the bytes 10, 20, 30, 40 read as 0x281E140A, and the red mask 0x0000FF00 picks 20.
INSTANTIATE_TEST_SUITE_P(
    Variants, BmpVariantTest,
    ::testing::Values(
        // 1 bit: the leftmost pixel in the high bit; 10 pixels span two bytes.
        DecodeCase{"oneBitColour",
                   BuildBMP(10, 1, 1, PaletteBytes({kColours[0], kColours[1]}), {{0b10110000, 0b01000000}}),
                   {10, 1, 24},
                   ColoursOf({1, 0, 1, 1, 0, 0, 0, 0, 0, 1}, kColours)},
        DecodeCase{"oneBitBlackWhiteIsGrey",
                   BuildBMP(3, 1, 1, PaletteBytes(kBlackWhite), {{0b01000000}}),
                   {3, 1, 8},
                   {0, 255, 0}},
        DecodeCase{"fourBitOddWidth",
                   BuildBMP(3, 2, 4, PaletteBytes(kColours), {{0x12, 0x00}, {0x34, 0x40}}),
                   {3, 2, 24},
                   ColoursOf({1, 2, 0, 3, 4, 4}, kColours)},
        // A grey table that is not the ramp still gives grey, through the table.
        DecodeCase{
            "eightBitGreyTable", BuildBMP(3, 1, 8, PaletteBytes(kGreyLevels), {{1, 0, 1}}), {3, 1, 8}, {200, 10, 200}},
        DecodeCase{"topDownFourBit",
                   BuildBMP(2, -2, 4, PaletteBytes(kColours), {{0x01}, {0x23}}),
                   {2, 2, 24},
                   ColoursOf({2, 3, 0, 1}, kColours)},
        DecodeCase{"rle8",
                   BuildBMP(BmpParts().Size(4, 3).Bits(8, 1).Palette(PaletteBytes(kColours)).Data(kRle8Data)),
                   {4, 3, 24},
                   ColoursOf({1, 1, 0, 2, 0, 1, 2, 3, 0, 0, 0, 0}, kColours)},
        DecodeCase{"rle4",
                   BuildBMP(BmpParts().Size(5, 2).Bits(4, 2).Palette(PaletteBytes(kColours)).Data(kRle4Data)),
                   {5, 2, 24},
                   ColoursOf({1, 2, 1, 2, 1, 3, 4, 0, 1, 2}, kColours)},
        // Runs may fill a row's padding (ImageMagick writes them so); those pixels are dropped.
        DecodeCase{"rle8RunsIntoRowPadding",
                   BuildBMP(BmpParts()
                                .Size(2, 2)
                                .Bits(8, 1)
                                .Palette(PaletteBytes(kColours))
                                .Data({4, 1, 0, 0, 0, 3, 0, 1, 1, 0, 0, 1})),
                   {2, 2, 24},
                   ColoursOf({1, 1, 0, 1}, kColours)},
        DecodeCase{"rle4RunIntoRowPadding",
                   BuildBMP(BmpParts().Size(3, 1).Bits(4, 2).Palette(PaletteBytes(kColours)).Data({8, 0x12, 0, 1})),
                   {3, 1, 24},
                   ColoursOf({1, 2, 1}, kColours)},
        DecodeCase{"rle8WithoutTableIsGrey",
                   BuildBMP(BmpParts().Size(3, 1).Bits(8, 1).Data({3, 77, 0, 1})),
                   {3, 1, 8},
                   {77, 77, 77}},
        // 16 bits without masks: 5-5-5, top bit unused; 5-bit values widen by repeating their bits.
        DecodeCase{"sixteenBit555",
                   BuildBMP(4, 1, 16, {}, {LE16s({0x7C00, 0x03E0, 0x001F, 0x8421})}),
                   {4, 1, 24},
                   {255, 0, 0, 0, 255, 0, 0, 0, 255, 8, 8, 8}},
        DecodeCase{"sixteenBit565",
                   BuildBMP(BmpParts()
                                .Size(4, 1)
                                .Bits(16, 3)
                                .Masks({0xF800, 0x07E0, 0x001F})
                                .Data(PaddedRows({LE16s({0xF800, 0x07E0, 0x0020, 0x0801})}))),
                   {4, 1, 24},
                   {255, 0, 0, 0, 255, 0, 0, 4, 0, 8, 0, 8}},
        DecodeCase{"sixteenBit4444WithAlpha",
                   BuildBMP(BmpParts()
                                .Size(2, 1)
                                .Bits(16, 3)
                                .InfoSize(124)
                                .Masks({0x0F00, 0x00F0, 0x000F, 0xF000})
                                .Data(PaddedRows({LE16s({0x8F01, 0x0FF8})}))),
                   {2, 1, 32},
                   {255, 0, 17, 136, 255, 255, 136, 0}},
        // 32-bit bit fields without an alpha mask drop the fourth byte.
        DecodeCase{
            "thirtyTwoBitFieldsNoAlpha",
            BuildBMP(BmpParts().Size(1, 1).Bits(32, 3).Masks({0x00FF0000, 0x0000FF00, 0x000000FF}).Data({1, 2, 3, 99})),
            {1, 1, 24},
            {3, 2, 1}},
        DecodeCase{
            "thirtyTwoBitFieldsRgbOrder",
            BuildBMP(BmpParts().Size(1, 1).Bits(32, 3).Masks({0x000000FF, 0x0000FF00, 0x00FF0000}).Data({1, 2, 3, 99})),
            {1, 1, 24},
            {1, 2, 3}},
        DecodeCase{"thirtyTwoBitTenBitFields",
                   BuildBMP(BmpParts().Size(1, 1).Bits(32, 3).Masks({0x3FF00000, 0x000FFC00, 0x000003FF}).Data([] {
                       Bytes pixel(4);
                       // Wide fields keep their top 8 bits: 1023 becomes 255, 512 becomes 128 and
                       // 255 becomes 63, where scaling with rounding would give 64.
                       WriteLE32(pixel.data(), (0x3FFu << 20) | (0x200u << 10) | 0x0FFu);
                       return pixel;
                   }())),
                   {1, 1, 24},
                   {255, 128, 63}},
        DecodeCase{"alphaBitFieldsAfterInfoHeader",
                   BuildBMP(BmpParts()
                                .Size(1, 1)
                                .Bits(32, 6)
                                .Masks({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000})
                                .Data({1, 2, 3, 4})),
                   {1, 1, 32},
                   {3, 2, 1, 4}},
        DecodeCase{"v4AlphaMask",
                   BuildBMP(BmpParts()
                                .Size(1, 1)
                                .Bits(32, 3)
                                .InfoSize(108)
                                .Masks({0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF})
                                .Data({10, 20, 30, 40})),
                   {1, 1, 32},
                   {20, 30, 40, 10}},
        // Plain 32-bit files keep their fourth byte as alpha, whatever header they have.
        DecodeCase{"v5Plain32",
                   BuildBMP(BmpParts().Size(1, 1).Bits(32).InfoSize(124).Data({1, 2, 3, 4})),
                   {1, 1, 32},
                   {3, 2, 1, 4}},
        DecodeCase{"v5Plain24",
                   BuildBMP(BmpParts().Size(1, 2).Bits(24).InfoSize(124).Data(PaddedRows({{1, 2, 3}, {4, 5, 6}}))),
                   {1, 2, 24},
                   {3, 2, 1, 6, 5, 4}},
        DecodeCase{"os2Core24", BuildOS2BMP(2, 1, 24, {}, {{1, 2, 3, 4, 5, 6}}), {2, 1, 24}, {3, 2, 1, 6, 5, 4}},
        DecodeCase{"os2CorePalette",
                   BuildOS2BMP(3, 1, 4, kColours, {{0x42, 0x10}}),
                   {3, 1, 24},
                   ColoursOf({4, 2, 1}, kColours)}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Takes its files from the same table, so a variant added there is also tested cut short.
TEST_P(BmpVariantTest, EveryPrefixIsWholeOrRefused) { ExpectPrefixesWholeOrRefused(DecodeBMP, GetParam().file); }

TEST_P(BmpVariantTest, FlippedBytesAreHandled)
{
    const Bytes& file = GetParam().file;
    // Width and height start at offset 18 in both header kinds. They take 4 bytes in a 12-byte
    // core header and 8 in the others.
    const bool core = ReadLE32(&file[14]) == 12;
    ExpectByteFlipsHandled(DecodeBMP, file, {18, core ? 4u : 8u});
}

class BmpRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

// A case passes only with the status it names, so a file refused for some other reason still fails
// the test.
TEST_P(BmpRefusedTest, IsRefusedWithReason) { ExpectRefusedWithReason(DecodeBMP, GetParam()); }

// The file is taken by value, so kSmallRgb stays as it was and calls can be nested to change two
// fields. All 4 bytes at the offset must lie inside the file.
Bytes WithField32(Bytes file, std::size_t offset, std::uint32_t value)
{
    WriteLE32(&file[offset], value);
    return file;
}

// Rows of 6 bytes are padded to 8, so the file has 54 + 16 = 70 bytes. Its last two are padding,
// which is why "pixelsCut" removes three: the third is part of a pixel.
const Bytes kSmallRgb = BuildBMP(2, 2, 24, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});

// A 40-byte header with run-length data and a two-colour table.
Bytes RunLengthFile(std::uint16_t bitCount, std::int32_t width, std::int32_t height, const Bytes& data)
{
    // Only indices 0 and 1 are valid in these files. Any depth other than 8 gets the 4-bit coding.
    return BuildBMP(BmpParts()
                        .Size(width, height)
                        .Bits(bitCount, bitCount == 8 ? 1u : 2u)
                        .Palette(PaletteBytes({kColours[0], kColours[1]}))
                        .Data(data));
}

Bytes WithMasks(std::vector<std::uint32_t> masks)
{
    // Size, depth and the one padded row are all valid, so only the masks can cause the refusal.
    return BuildBMP(BmpParts().Size(1, 1).Bits(16, 3).Masks(std::move(masks)).Data({0, 0, 0, 0}));
}

// A run may fill a stored row but not pass it: 2 pixels of 8 bits are stored as 4, so a run of 5
// fails, and 3 pixels of 4 bits are stored as 8, so a run of 9 fails. "largeButWithinBound" needs
// 300,000,000 bytes, which the size limit allows, so it fails for its missing pixels instead.
// Among the masks, 0xF0F0 has a gap, 0x0FE0 shares bit 0x0800 with 0xF800, and 0x1F0000 lies above
// the 16 bits of a pixel.
INSTANTIATE_TEST_SUITE_P(
    Cases, BmpRefusedTest,
    ::testing::Values(
        RefusedCase{"empty", {}, CodecStatus::Truncated},
        RefusedCase{"headerOnly", Bytes(kSmallRgb.begin(), kSmallRgb.begin() + 30), CodecStatus::Truncated},
        RefusedCase{"pixelsCut", Bytes(kSmallRgb.begin(), kSmallRgb.end() - 3), CodecStatus::Truncated},
        RefusedCase{"zeroWidth", WithField32(kSmallRgb, 18, 0), CodecStatus::BadHeader},
        RefusedCase{"negativeWidth", WithField32(kSmallRgb, 18, 0xFFFFFFFEu), CodecStatus::BadHeader},
        RefusedCase{"zeroHeight", WithField32(kSmallRgb, 22, 0), CodecStatus::BadHeader},
        // Huge declared sizes are refused from the header, before any allocation.
        RefusedCase{"hugeWidth", WithField32(kSmallRgb, 18, 0x7FFFFFFFu), CodecStatus::TooLarge},
        RefusedCase{"hugeBoth", WithField32(WithField32(kSmallRgb, 18, 100000), 22, 100000), CodecStatus::TooLarge},
        RefusedCase{"mostNegativeHeight", WithField32(kSmallRgb, 22, 0x80000000u), CodecStatus::TooLarge},
        RefusedCase{"largeButWithinBound", WithField32(WithField32(kSmallRgb, 18, 10000), 22, 10000),
                    CodecStatus::Truncated},
        RefusedCase{"dataOffsetPastEnd", WithField32(kSmallRgb, 10, 0xFFFFFFF0u), CodecStatus::Truncated},
        RefusedCase{"unknownHeaderSize", WithField32(kSmallRgb, 14, 20), CodecStatus::Unsupported},
        RefusedCase{"os2ZeroHeight", BuildOS2BMP(1, 0, 24, {}, {}), CodecStatus::BadHeader},
        RefusedCase{"os2HeaderCut", Cut(BuildOS2BMP(1, 1, 24, {}, {{1, 2, 3}}), 22), CodecStatus::Truncated},
        RefusedCase{"jpegCompression", BuildBMP(1, 1, 24, {}, {{0, 0, 0}}, 4), CodecStatus::Unsupported},
        RefusedCase{"twoBit", BuildBMP(4, 1, 2, PaletteBytes(kColours), {{0}}), CodecStatus::Unsupported},
        RefusedCase{"rle8WithFourBits", BuildBMP(2, 1, 4, PaletteBytes(kColours), {{0, 1}}, 1),
                    CodecStatus::Unsupported},
        RefusedCase{"bitFieldsWith24Bits", BuildBMP(1, 1, 24, {}, {{0, 0, 0}}, 3), CodecStatus::Unsupported},
        RefusedCase{"masksCut", BuildBMP(BmpParts().Size(1, 1).Bits(16, 3)), CodecStatus::Truncated},
        RefusedCase{"masksNotContiguous", WithMasks({0xF0F0, 0x0F00, 0x000F}), CodecStatus::BadHeader},
        RefusedCase{"masksOverlap", WithMasks({0xF800, 0x0FE0, 0x001F}), CodecStatus::BadHeader},
        RefusedCase{"maskBeyondPixel", WithMasks({0x1F0000, 0x07E0, 0x001F}), CodecStatus::BadHeader},
        RefusedCase{"noColourMask", WithMasks({0, 0, 0}), CodecStatus::BadHeader},
        RefusedCase{"oneBitWithoutTable", BuildBMP(8, 1, 1, {}, {{0xFF}}), CodecStatus::Corrupt},
        RefusedCase{"rleRunPastStoredRow", RunLengthFile(8, 2, 1, {5, 0, 0, 1}), CodecStatus::Corrupt},
        RefusedCase{"rleStretchPastStoredRow", RunLengthFile(8, 2, 1, {0, 5, 1, 1, 1, 1, 1, 0}), CodecStatus::Corrupt},
        RefusedCase{"rleMovePastImage", RunLengthFile(8, 2, 1, {0, 2, 0, 5, 0, 1}), CodecStatus::Corrupt},
        RefusedCase{"rleMovePastStoredRow", RunLengthFile(8, 2, 1, {0, 2, 5, 0, 0, 1}), CodecStatus::Corrupt},
        RefusedCase{"rleRowsPastImage", RunLengthFile(8, 2, 1, {0, 0, 0, 0, 1, 0, 0, 1}), CodecStatus::Corrupt},
        RefusedCase{"rleEndsEarly", RunLengthFile(8, 2, 2, {2, 0}), CodecStatus::Truncated},
        RefusedCase{"rleStretchCut", RunLengthFile(8, 4, 1, {0, 4, 1, 0}), CodecStatus::Truncated},
        RefusedCase{"rleIndexBeyondTable", RunLengthFile(8, 2, 1, {2, 5, 0, 1}), CodecStatus::Corrupt},
        RefusedCase{"rle4RunPastStoredRow", RunLengthFile(4, 3, 1, {9, 0x10, 0, 1}), CodecStatus::Corrupt},
        RefusedCase{"rle4IndexBeyondTable", RunLengthFile(4, 2, 1, {2, 0x13, 0, 1}), CodecStatus::Corrupt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(BmpTest, SignatureIsNotChecked)
{
    Bytes file = kSmallRgb;
    file[0] = 'X';
    file[1] = 'Y';
    // Only the two signature bytes differ from a valid file, so decoding must not depend on them.
    EXPECT_TRUE(DecodeBMP(file.data(), file.size()));
}

TEST(BmpTest, ProbesAnswerMinusOneForMissingFile)
{
    EXPECT_EQ(GetBMPWidth("/nonexistent/x.bmp"), -1);
    EXPECT_EQ(GetBMPHeight("/nonexistent/x.bmp"), -1);
    EXPECT_EQ(GetBMPBitsPerPixel("/nonexistent/x.bmp"), -1);
    // Called last, so the status checked next is the one LoadBMP left.
    EXPECT_FALSE(LoadBMP("/nonexistent/x.bmp"));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::CannotOpen);
}

TEST(BmpTest, ProbesReadRawFieldsOfUnsupportedFiles)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("jpeg-inside.bmp");
    // Coding 4 is one that LoadBMP refuses, while the probes still answer from the header fields.
    WriteBytes(path, BuildBMP(3, 2, 16, {}, {{0, 0, 0}, {0, 0, 0}}, 4));
    EXPECT_EQ(GetBMPWidth(path), 3);
    EXPECT_EQ(GetBMPHeight(path), 2);
    EXPECT_EQ(GetBMPBitsPerPixel(path), 16);
    EXPECT_FALSE(LoadBMP(path));
}

TEST(BmpTest, SaveRefusesOtherDepthsAndWritesNothing)
{
    TemporaryDirectory directory;
    const Bytes pixels(16, 0);
    // The 16 bytes would not cover a 2 x 2 picture at 40 bits, which needs 20, so the depth has to
    // be refused before any pixel is read.
    for (std::uint32_t depth : {16u, 12u, 0u, 40u}) {
        EXPECT_FALSE(SaveBMP(directory.File("x.bmp"), 2, 2, depth, pixels.data()));
        EXPECT_EQ(LastCodecFailure().status, CodecStatus::Unsupported);
    }
    EXPECT_TRUE(directory.List().empty());
}

TEST(BmpTest, FailedSaveKeepsExistingFileAndLeavesNoTemporary)
{
    ExpectFailedSavesLeaveNoTrace(SaveBMP, "keep.bmp", 16);
}

TEST(SwapRedBlueTest, SwapsTwiceToIdentity)
{
    Bytes rgba{1, 2, 3, 4, 5, 6, 7, 8};
    SwapRedBlue(2, 1, 32, rgba.data());
    // In each group of four the first and third bytes change places and alpha stays.
    EXPECT_EQ(rgba, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
    SwapRedBlue(2, 1, 32, rgba.data());
    EXPECT_EQ(rgba, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    Bytes grey{1, 2, 3};
    SwapRedBlue(3, 1, 8, grey.data());
    // With a single channel there is nothing to swap.
    EXPECT_EQ(grey, (Bytes{1, 2, 3}));
    // A null buffer must be left untouched, even with a size that is not zero.
    SwapRedBlue(3, 1, 24, nullptr);
}

} // namespace
