/*
 * Exercises the TGA reader, writer and header probes, mostly on files assembled in memory.
 * TgaParts collects header fields and sections through chained setters, BuildTGA lays them out as
 * bytes, and the parameterised suites feed the result to DecodeTGA, expecting either exact pixels
 * or a particular refusal status. The save tests go the other way, checking the written bytes and
 * loading them back, and the last suite sends TGA and BMP files through CResize. Expected pixels
 * are in decoded form, red before blue and bottom row first, whereas TGA stores blue first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "formats/Bmp.h"
#include "formats/ByteOrder.h"
#include "formats/Tga.h"
#include "job/Resize.h"
#include "support/CodecTestSupport.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const HeaderProbes kTGAProbes{GetTGAWidth, GetTGAHeight, GetTGABitsPerPixel};

// Descriptor flags: with 0x20 the first stored row is the top one, with 0x10 each row is stored
// from right to left. With neither, the stored pixel order is already the decoded one. The low
// four bits of the same byte count the alpha bits, so Depth takes flags, an alpha count or both
// ORed together.
constexpr std::uint8_t kTopDown = 0x20;
constexpr std::uint8_t kRightToLeft = 0x10;

// A TGA file from its header fields, ID field, colour map and pixel data.
struct TgaParts {
    // The defaults describe an uncompressed 1 x 1 true-colour image of 24 bits, so a case names
    // only what differs. Nothing ties `data` to the declared size, which lets the refusal cases
    // declare more than they hold.
    Bytes id;
    std::uint8_t mapType = 0;
    std::uint8_t imageType = 2;
    std::uint16_t mapFirst = 0;
    std::uint16_t mapLength = 0;
    std::uint8_t mapEntryBits = 0;
    std::uint16_t width = 1;
    std::uint16_t height = 1;
    std::uint8_t pixelBits = 24;
    std::uint8_t descriptor = 0;
    Bytes map;
    Bytes data;

    TgaParts& Type(std::uint8_t type)
    {
        imageType = type;
        return *this;
    }
    TgaParts& Size(std::uint16_t w, std::uint16_t h)
    {
        width = w;
        height = h;
        return *this;
    }
    // Sets both fields: a call without `imageDescriptor` puts the descriptor back to 0, so flags
    // and alpha bits belong in the same call as the depth.
    TgaParts& Depth(std::uint8_t bits, std::uint8_t imageDescriptor = 0)
    {
        pixelBits = bits;
        descriptor = imageDescriptor;
        return *this;
    }
    TgaParts& Id(Bytes field)
    {
        id = std::move(field);
        return *this;
    }
    // A colour map of `entries` stored entries of `entryBits` each.
    TgaParts& Map(std::uint16_t first, std::uint8_t entryBits, Bytes entries)
    {
        mapType = 1;
        mapFirst = first;
        mapEntryBits = entryBits;
        // The length counts entries, not bytes, with the entry size rounded up to whole bytes: 15
        // bits take (15 + 7) / 8 = 2 bytes, and the 12 bytes of kMap24 make 4 entries of 24 bits.
        // It has to be worked out before `entries` is moved from, and `entryBits` must not be 0,
        // which would make the divisor 0.
        mapLength = static_cast<std::uint16_t>(entries.size() / ((entryBits + 7) / 8));
        map = std::move(entries);
        return *this;
    }
    TgaParts& Data(Bytes bytes)
    {
        data = std::move(bytes);
        return *this;
    }
};

Bytes BuildTGA(const TgaParts& parts)
{
    Bytes file(18, 0);
    // The ID length has a single byte, so an ID field above 255 bytes would wrap here and no
    // longer match the section appended below.
    file[0] = static_cast<std::uint8_t>(parts.id.size());
    file[1] = parts.mapType;
    file[2] = parts.imageType;
    WriteLE16(&file[3], parts.mapFirst);
    WriteLE16(&file[5], parts.mapLength);
    file[7] = parts.mapEntryBits;
    WriteLE16(&file[12], parts.width);
    WriteLE16(&file[14], parts.height);
    file[16] = parts.pixelBits;
    file[17] = parts.descriptor;
    // The format fixes this order: ID, colour map, pixels. An empty section adds nothing, so the
    // pixels start at 18 + ID size + map size.
    for (const Bytes* section : {&parts.id, &parts.map, &parts.data})
        file.insert(file.end(), section->begin(), section->end());
    return file;
}

class TgaVariantTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TgaVariantTest, DecodesToThePictureAndProbesAgree)
{
    ExpectDecodesAndProbes(DecodeTGA, kTGAProbes, GetParam(), "variant.tga");
}

TEST_P(TgaVariantTest, EveryPrefixIsWholeOrRefused) { ExpectPrefixesWholeOrRefused(DecodeTGA, GetParam().file); }

TEST_P(TgaVariantTest, FlippedBytesAreHandled) { ExpectByteFlipsHandled(DecodeTGA, GetParam().file, {12, 4}); }

// Colour map entries as stored: B, G, R.
const Bytes kMap24{255, 0, 0, /**/ 0, 255, 0, /**/ 0, 0, 255, /**/ 10, 20, 30};

// In topDown the top row {1, 2, 3} is stored first, so the result starts with the bottom row,
// turned to {6, 5, 4}. A 5-bit value v widens to v * 8 + v / 4: 1 gives 8 and 16 gives 132, as in
// sixteenBit's last pixel and fifteenBit's first. In mapped24 the map starts at 2, so index 5
// picks entry 3, stored as {10, 20, 30} and expected as {30, 20, 10}. In runLengthAcrossRows 0x82
// repeats one pixel 3 times, past the end of the first 2-pixel row.
INSTANTIATE_TEST_SUITE_P(
    Variants, TgaVariantTest,
    ::testing::Values(
        DecodeCase{
            "trueColour24", BuildTGA(TgaParts().Size(2, 1).Data({1, 2, 3, 4, 5, 6})), {2, 1, 24}, {3, 2, 1, 6, 5, 4}},
        DecodeCase{"idFieldSkipped", BuildTGA(TgaParts().Id({9, 9, 9, 9, 9}).Data({1, 2, 3})), {1, 1, 24}, {3, 2, 1}},
        // A colour map in a true-colour file is skipped by its declared size.
        DecodeCase{
            "mapSkippedForTrueColour", BuildTGA(TgaParts().Map(0, 24, kMap24).Data({1, 2, 3})), {1, 1, 24}, {3, 2, 1}},
        DecodeCase{"trueColour32", BuildTGA(TgaParts().Depth(32, 8).Data({1, 2, 3, 4})), {1, 1, 32}, {3, 2, 1, 4}},
        // Plain 32-bit files that declare no alpha bits still keep their fourth byte.
        DecodeCase{
            "trueColour32NoAlphaBits", BuildTGA(TgaParts().Depth(32).Data({1, 2, 3, 4})), {1, 1, 32}, {3, 2, 1, 4}},
        DecodeCase{"topDown",
                   BuildTGA(TgaParts().Size(1, 2).Depth(24, kTopDown).Data({1, 2, 3, 4, 5, 6})),
                   {1, 2, 24},
                   {6, 5, 4, 3, 2, 1}},
        DecodeCase{"rightToLeft",
                   BuildTGA(TgaParts().Size(2, 1).Depth(24, kRightToLeft).Data({1, 2, 3, 4, 5, 6})),
                   {2, 1, 24},
                   {6, 5, 4, 3, 2, 1}},
        DecodeCase{"topDownRightToLeftGrey",
                   BuildTGA(TgaParts().Type(3).Size(2, 2).Depth(8, kTopDown | kRightToLeft).Data({1, 2, 3, 4})),
                   {2, 2, 8},
                   {4, 3, 2, 1}},
        // 5-5-5: 5-bit values widen by repeating their bits; without alpha bits the top bit is ignored.
        DecodeCase{"sixteenBit",
                   BuildTGA(TgaParts().Size(4, 1).Depth(16).Data(LE16s({0x7C00, 0x03E0, 0x001F, 0x8421}))),
                   {4, 1, 24},
                   {255, 0, 0, 0, 255, 0, 0, 0, 255, 8, 8, 8}},
        DecodeCase{"fifteenBit",
                   BuildTGA(TgaParts().Size(2, 1).Depth(15).Data(LE16s({0x4210, 0x7FFF}))),
                   {2, 1, 24},
                   {132, 132, 132, 255, 255, 255}},
        DecodeCase{"sixteenBitAttributeAlpha",
                   BuildTGA(TgaParts().Size(2, 1).Depth(16, 1).Data(LE16s({0x7C00, 0x83E0}))),
                   {2, 1, 32},
                   {255, 0, 0, 0, 0, 255, 0, 255}},
        DecodeCase{
            "grey", BuildTGA(TgaParts().Type(3).Size(3, 1).Depth(8).Data({0, 128, 255})), {3, 1, 8}, {0, 128, 255}},
        DecodeCase{"greyAlpha",
                   BuildTGA(TgaParts().Type(3).Size(2, 1).Depth(16, 8).Data({10, 20, 30, 40})),
                   {2, 1, 16},
                   {10, 20, 30, 40}},
        // Indices count from the map's first entry.
        DecodeCase{"mapped24",
                   BuildTGA(TgaParts().Type(1).Size(3, 1).Depth(8).Map(2, 24, kMap24).Data({5, 2, 3})),
                   {3, 1, 24},
                   {30, 20, 10, 0, 0, 255, 0, 255, 0}},
        DecodeCase{
            "mapped32Entries",
            BuildTGA(TgaParts().Type(1).Size(2, 1).Depth(8, 8).Map(0, 32, {1, 2, 3, 4, 5, 6, 7, 8}).Data({1, 0})),
            {2, 1, 32},
            {7, 6, 5, 8, 3, 2, 1, 4}},
        DecodeCase{"mapped16EntriesWithAlpha",
                   BuildTGA(TgaParts().Type(1).Size(2, 1).Depth(8, 1).Map(0, 16, LE16s({0x801F, 0x7C00})).Data({0, 1})),
                   {2, 1, 32},
                   {0, 0, 255, 255, 255, 0, 0, 0}},
        DecodeCase{"mapped15Entries",
                   BuildTGA(TgaParts().Type(1).Size(2, 1).Depth(8).Map(0, 15, LE16s({0x03E0, 0x7C00})).Data({1, 0})),
                   {2, 1, 24},
                   {255, 0, 0, 0, 255, 0}},
        DecodeCase{"sixteenBitIndices",
                   BuildTGA(TgaParts().Type(1).Size(2, 1).Depth(16).Map(256, 24, kMap24).Data(LE16s({259, 256}))),
                   {2, 1, 24},
                   {30, 20, 10, 0, 0, 255}},
        // Run-length packets: 0x80 | (n - 1) repeats one pixel n times, n - 1 copies n pixels.
        DecodeCase{"runLengthAcrossRows",
                   BuildTGA(TgaParts().Type(10).Size(2, 2).Data({0x82, 1, 2, 3, 0x00, 4, 5, 6})),
                   {2, 2, 24},
                   {3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4}},
        DecodeCase{"runLengthRawThenRun",
                   BuildTGA(TgaParts().Type(10).Size(3, 1).Depth(32).Data({0x00, 1, 2, 3, 4, 0x81, 5, 6, 7, 8})),
                   {3, 1, 32},
                   {3, 2, 1, 4, 7, 6, 5, 8, 7, 6, 5, 8}},
        DecodeCase{"runLengthGrey",
                   BuildTGA(TgaParts().Type(11).Size(4, 1).Depth(8).Data({0x01, 9, 8, 0x81, 7})),
                   {4, 1, 8},
                   {9, 8, 7, 7}},
        DecodeCase{"runLengthSixteenBit",
                   BuildTGA(TgaParts().Type(10).Size(2, 1).Depth(16).Data({0x81, 0x00, 0x7C})),
                   {2, 1, 24},
                   {255, 0, 0, 255, 0, 0}},
        DecodeCase{
            "runLengthMappedTopDown",
            BuildTGA(TgaParts().Type(9).Size(1, 3).Depth(8, kTopDown).Map(0, 24, kMap24).Data({0x81, 0, 0x00, 1})),
            {1, 3, 24},
            {0, 255, 0, 0, 0, 255, 0, 0, 255}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

class TgaRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TgaRefusedTest, IsRefusedWithReason) { ExpectRefusedWithReason(DecodeTGA, GetParam()); }

const Bytes kSmallRgb = BuildTGA(TgaParts().Size(2, 2).Data({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

// A built file is 1 x 1 unless Size says otherwise, so two pixels are too many in runPastImage
// (0x81 repeats twice) and rawPacketPastImage (0x01 copies two). Truncated means the data runs
// out, Corrupt that it contradicts the header: with 4 entries counted from 0, index 4 is beyond
// the map, and with a first entry of 1, index 0 is below it. The ID in idPastEnd is complete; what
// the file lacks is the 300 pixel bytes after it. In runLengthFarTooShort 200 pixels need at least
// two packets, and one is there.
INSTANTIATE_TEST_SUITE_P(
    Cases, TgaRefusedTest,
    ::testing::Values(
        RefusedCase{"empty", {}, CodecStatus::Truncated},
        RefusedCase{"headerCut", Cut(kSmallRgb, 17), CodecStatus::Truncated},
        RefusedCase{"pixelsCut", Cut(kSmallRgb, kSmallRgb.size() - 1), CodecStatus::Truncated},
        RefusedCase{"idPastEnd", BuildTGA(TgaParts().Id(Bytes(200, 0)).Size(100, 1)), CodecStatus::Truncated},
        RefusedCase{"noImage", BuildTGA(TgaParts().Type(0)), CodecStatus::Unsupported},
        RefusedCase{"huffmanType", BuildTGA(TgaParts().Type(32).Data({0, 0, 0})), CodecStatus::Unsupported},
        RefusedCase{"trueColourEightBit", BuildTGA(TgaParts().Depth(8).Data({0})), CodecStatus::Unsupported},
        RefusedCase{"trueColourTwelveBit", BuildTGA(TgaParts().Depth(12).Data({0, 0})), CodecStatus::Unsupported},
        RefusedCase{"greyTwentyFourBit", BuildTGA(TgaParts().Type(3).Data({0, 0, 0})), CodecStatus::Unsupported},
        RefusedCase{"mappedWithoutMap", BuildTGA(TgaParts().Type(1).Depth(8).Data({0})), CodecStatus::BadHeader},
        RefusedCase{"mappedTwentyFourBitIndices", BuildTGA(TgaParts().Type(1).Map(0, 24, kMap24).Data({0, 0, 0})),
                    CodecStatus::Unsupported},
        RefusedCase{"mapEntriesEightBit", BuildTGA(TgaParts().Type(1).Depth(8).Map(0, 8, {1, 2}).Data({0})),
                    CodecStatus::Unsupported},
        RefusedCase{"mapCut", Cut(BuildTGA(TgaParts().Type(1).Depth(8).Map(0, 24, kMap24).Data({0})), 25),
                    CodecStatus::Truncated},
        RefusedCase{"zeroWidth", BuildTGA(TgaParts().Size(0, 1)), CodecStatus::BadHeader},
        RefusedCase{"zeroHeight", BuildTGA(TgaParts().Size(1, 0)), CodecStatus::BadHeader},
        // Refused from the header, before any allocation.
        RefusedCase{"aboveBound", BuildTGA(TgaParts().Size(65535, 65535)), CodecStatus::TooLarge},
        RefusedCase{"indexBeyondMap", BuildTGA(TgaParts().Type(1).Depth(8).Map(0, 24, kMap24).Data({4})),
                    CodecStatus::Corrupt},
        RefusedCase{"indexBelowFirst", BuildTGA(TgaParts().Type(1).Depth(8).Map(1, 24, kMap24).Data({0})),
                    CodecStatus::Corrupt},
        RefusedCase{"runPastImage", BuildTGA(TgaParts().Type(10).Data({0x81, 1, 2, 3})), CodecStatus::Corrupt},
        RefusedCase{"rawPacketPastImage", BuildTGA(TgaParts().Type(10).Data({0x01, 1, 2, 3, 4, 5, 6})),
                    CodecStatus::Corrupt},
        RefusedCase{"runLengthEndsEarly", BuildTGA(TgaParts().Type(10).Size(2, 1).Data({0x00, 1, 2, 3})),
                    CodecStatus::Truncated},
        RefusedCase{"rawPacketCut", BuildTGA(TgaParts().Type(10).Size(2, 1).Data({0x01, 1, 2, 3, 4})),
                    CodecStatus::Truncated},
        // Too little data to cover the image at 128 pixels a packet: refused before allocating.
        RefusedCase{"runLengthFarTooShort", BuildTGA(TgaParts().Type(10).Size(200, 1).Data({0xFF, 1, 2, 3})),
                    CodecStatus::Truncated},
        RefusedCase{"runLengthIndexBeyondMap", BuildTGA(TgaParts().Type(9).Depth(8).Map(0, 24, kMap24).Data({0x80, 7})),
                    CodecStatus::Corrupt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A colour-mapped file with a 5-byte ID field and a 256-entry 24-bit map:
// its pixels start at byte 18 + 5 + 768 = 791 and come out in the map's colours.
TEST(TgaTest, MappedFileReadsPixelsAfterIdAndMap)
{
    // Entry i is stored as blue i, green 255 - i and red i * 7 cut to a byte. No two entries are
    // equal, so a wrong entry or an offset error shows in the decoded colours.
    Bytes map;
    for (int i = 0; i < 256; ++i)
        map.insert(map.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 7)});
    const Bytes file =
        BuildTGA(TgaParts().Type(1).Id({'h', 'e', 'l', 'l', 'o'}).Size(2, 1).Depth(8).Map(0, 24, map).Data({3, 250}));
    ASSERT_EQ(file.size(), 791u + 2u);
    ASSERT_EQ(file[791], 3);

    LoadedImage image = DecodeTGA(file.data(), file.size());
    ASSERT_TRUE(image) << LastCodecFailure().reason;
    EXPECT_EQ(image.bitsPerPixel, 24u);
    // Wraps the same way as the map's own cast: red(3) is 21, and red(250) is 1750 - 6 * 256 =
    // 214, so index 250 decodes to {214, 5, 250}.
    const auto red = [](int i) { return static_cast<std::uint8_t>(i * 7); };
    EXPECT_EQ(DecodedBytes(image), (Bytes{red(3), 252, 3, red(250), 5, 250}));
}

TEST(TgaTest, RedBlueImageIsWrittenAsHeaderAndBgrBytes)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("redblue.tga");
    const Bytes pixels{255, 0, 0, 0, 0, 255};
    ASSERT_TRUE(SaveTGA(path, 2, 1, 24, pixels.data()));
    EXPECT_EQ(pixels, (Bytes{255, 0, 0, 0, 0, 255})) << "the caller's buffer must not change";
    const Bytes header{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0};
    Bytes expected = header;
    expected.insert(expected.end(), {0, 0, 255, 255, 0, 0});
    EXPECT_EQ(ReadBytes(path), expected);

    LoadedImage image = LoadTGA(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(DecodedBytes(image), pixels);
}

// `imageType` and `descriptor` are what SaveTGA has to write for the depth: 8 bits give type 3, 24
// and 32 bits give type 2, and 32 bits also declare 8 alpha bits.
struct RoundTripCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerPixel;
    std::uint8_t imageType;
    std::uint8_t descriptor;
};
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class TgaRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(TgaRoundTripTest, WritesHeaderAndReadsBackTheSamePixels)
{
    const RoundTripCase& c = GetParam();
    TemporaryDirectory directory;
    const std::string path = directory.File("image.tga");
    const Bytes pixels = SeededBytes(std::size_t{c.width} * c.height * c.bitsPerPixel / 8, c.width * 17 + c.height);
    // A separate copy, because a writer that swapped red and blue in place would change `pixels`
    // itself, and the comparison after loading would then use the altered bytes.
    const Bytes before = pixels;

    ASSERT_TRUE(SaveTGA(path, c.width, c.height, c.bitsPerPixel, pixels.data()));
    EXPECT_EQ(pixels, before) << "the caller's buffer must not change";

    const Bytes file = ReadBytes(path);
    // The file is header and pixels alone, with no run-length packets, row padding or footer: 18 +
    // 15 = 33 bytes for the 5 x 3 grey case.
    ASSERT_EQ(file.size(), 18 + pixels.size());
    EXPECT_EQ(file[0], 0) << "no ID field";
    EXPECT_EQ(file[1], 0) << "no colour map";
    EXPECT_EQ(file[2], c.imageType);
    EXPECT_EQ(ReadLE16(&file[12]), c.width);
    EXPECT_EQ(ReadLE16(&file[14]), c.height);
    EXPECT_EQ(file[16], c.bitsPerPixel);
    EXPECT_EQ(file[17], c.descriptor);

    LoadedImage loaded = LoadTGA(path);
    ASSERT_TRUE(loaded);
    const ImageShape shape{c.width, c.height, c.bitsPerPixel};
    ExpectShape(loaded, shape);
    EXPECT_EQ(DecodedBytes(loaded), pixels);
    ExpectProbesAnswer(kTGAProbes, path, shape);
}

// Uneven sizes bring out row padding or a width taken for a height: a 7-pixel RGB row has 21
// bytes, not a multiple of 4. 65535 is the largest width the 16-bit header field holds.
INSTANTIATE_TEST_SUITE_P(Depths, TgaRoundTripTest,
                         ::testing::Values(RoundTripCase{"grey", 5, 3, 8, 3, 0}, RoundTripCase{"rgb", 7, 4, 24, 2, 0},
                                           RoundTripCase{"rgba", 3, 5, 32, 2, 8},
                                           RoundTripCase{"onePixel", 1, 1, 24, 2, 0},
                                           RoundTripCase{"widestRow", 65535, 1, 8, 3, 0}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(TgaTest, SaveRefusesOtherDepthsAndOversizeImagesAndWritesNothing)
{
    TemporaryDirectory directory;
    const Bytes pixels(65536 * 4, 0);
    // 16 is refused on writing although the reader delivers 16-bit grey with alpha; the
    // greyAlphaToTga case below expects such an image to be stored with 32 bits.
    for (std::uint32_t depth : {16u, 12u, 0u, 40u}) {
        EXPECT_FALSE(SaveTGA(directory.File("x.tga"), 2, 2, depth, pixels.data()));
        EXPECT_EQ(LastCodecFailure().status, CodecStatus::Unsupported);
    }
    // 65536 is one more than a 16-bit size field can hold and would be stored as 0. Width and
    // height are separate fields, so each is tried alone.
    for (auto [width, height] : {std::pair{65536u, 1u}, std::pair{1u, 65536u}}) {
        EXPECT_FALSE(SaveTGA(directory.File("x.tga"), width, height, 32, pixels.data()));
        EXPECT_EQ(LastCodecFailure().status, CodecStatus::TooLarge);
    }
    EXPECT_TRUE(directory.List().empty());
}

TEST(TgaTest, FailedSaveKeepsExistingFileAndLeavesNoTemporary)
{
    ExpectFailedSavesLeaveNoTrace(SaveTGA, "keep.tga", 16);
}

TEST(TgaTest, ProbesAnswerWhatTheLoaderDelivers)
{
    TemporaryDirectory directory;
    struct ProbeCase {
        const char* file;
        Bytes bytes;
        int bitsPerPixel;
    };
    // Each file declares 3 x 2 pixels, so the 16-bit ones carry 12 bytes and the mapped one 6
    // indices. Colour stored in 16 bits is reported as 24, or as 32 once the descriptor declares
    // an alpha bit, and the mapped file by its entries' depth. twelve.tga holds no pixel data, yet
    // its probes still answer.
    const std::vector<ProbeCase> cases{
        {"sixteen.tga", BuildTGA(TgaParts().Size(3, 2).Depth(16).Data(Bytes(12, 0))), 24},
        {"sixteenAlpha.tga", BuildTGA(TgaParts().Size(3, 2).Depth(16, 1).Data(Bytes(12, 0))), 32},
        {"mapped.tga", BuildTGA(TgaParts().Type(1).Size(3, 2).Depth(8).Map(0, 24, kMap24).Data(Bytes(6, 0))), 24},
        {"greyAlpha.tga", BuildTGA(TgaParts().Type(3).Size(3, 2).Depth(16, 8).Data(Bytes(12, 0))), 16},
        // Refused files answer their raw header fields.
        {"twelve.tga", BuildTGA(TgaParts().Size(3, 2).Depth(12)), 12},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = directory.File(c.file);
        WriteBytes(path, c.bytes);
        EXPECT_EQ(GetTGAWidth(path), 3);
        EXPECT_EQ(GetTGAHeight(path), 2);
        EXPECT_EQ(GetTGABitsPerPixel(path), c.bitsPerPixel);
    }
}

TEST(TgaTest, ProbesAnswerMinusOneForMissingOrShortFile)
{
    TemporaryDirectory directory;
    const std::string shortFile = directory.File("short.tga");
    // One byte short of the 18-byte header: the width and height bytes are there, but the probes
    // must not answer from a partial header.
    WriteBytes(shortFile, Bytes(17, 0));
    for (const std::string& path : {std::string("/nonexistent/x.tga"), shortFile}) {
        EXPECT_EQ(GetTGAWidth(path), -1);
        EXPECT_EQ(GetTGAHeight(path), -1);
        EXPECT_EQ(GetTGABitsPerPixel(path), -1);
    }
    EXPECT_FALSE(LoadTGA("/nonexistent/x.tga"));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::CannotOpen);
}

CResize KeepSizeJob() { return CResize(false, false, false, false, false, 100, 75, 75, false); }

struct ProcessCase {
    const char* name;
    const char* source;
    const char* output;
    Bytes sourceFile;
    std::uint32_t outputBitsPerPixel;
    Bytes outputPixels;
};
void PrintTo(const ProcessCase& c, std::ostream* out) { *out << c.name; }

class TgaProcessTest : public ::testing::TestWithParam<ProcessCase> {};

// The pipeline finds TGA through the format table both ways.
TEST_P(TgaProcessTest, ConvertsThroughTheFormatTable)
{
    const ProcessCase& c = GetParam();
    TemporaryDirectory directory;
    // The case's file names are relative and have to resolve inside the temporary directory.
    // Declared after `directory`, this object is destroyed before it.
    ScopedWorkingDirectory cwd(directory.Path());
    WriteBytes(c.source, c.sourceFile);
    CResize job = KeepSizeJob();
    ConversionOutcome outcome = job.Process(c.source, c.output);
    ASSERT_TRUE(outcome.Produced()) << outcome.failureReason;
    EXPECT_EQ(outcome.writtenFiles, std::vector<std::string>{c.output});

    // A name that does not end in .tga is read as BMP, so a case with a third output format needs
    // its own loader here.
    const bool tgaOutput = std::string(c.output).ends_with(".tga");
    LoadedImage written = tgaOutput ? LoadTGA(c.output) : LoadBMP(c.output);
    ASSERT_TRUE(written);
    EXPECT_EQ(written.bitsPerPixel, c.outputBitsPerPixel);
    EXPECT_EQ(DecodedBytes(written), c.outputPixels);
}

// Stored from the top down so that both outputs show whether the row order survives: if the flag
// were lost on the way, {3, 2, 1} would come first instead of {6, 5, 4}.
const Bytes kTopDownRgb = BuildTGA(TgaParts().Size(1, 2).Depth(24, kTopDown).Data({1, 2, 3, 4, 5, 6}));

INSTANTIATE_TEST_SUITE_P(
    Conversions, TgaProcessTest,
    ::testing::Values(ProcessCase{"tgaToTga", "in.tga", "out.tga", kTopDownRgb, 24, {6, 5, 4, 3, 2, 1}},
                      ProcessCase{"tgaToBmp", "in.tga", "out.bmp", kTopDownRgb, 24, {6, 5, 4, 3, 2, 1}},
                      ProcessCase{"bmpToTga",
                                  "in.bmp",
                                  "out.tga",
                                  [] {
                                      // The source is made by the BMP writer and returned as
                                      // bytes, because the scratch directory ends with this
                                      // lambda; the test writes the bytes again into its own
                                      // directory.
                                      TemporaryDirectory scratch;
                                      const Bytes pixels{10, 20, 30, 40, 50, 60};
                                      SaveBMP(scratch.File("in.bmp"), 2, 1, 24, pixels.data());
                                      return ReadBytes(scratch.File("in.bmp"));
                                  }(),
                                  24,
                                  {10, 20, 30, 40, 50, 60}},
                      // TGA output stores grey and alpha as RGBA.
                      ProcessCase{"greyAlphaToTga",
                                  "in.tga",
                                  "out.tga",
                                  BuildTGA(TgaParts().Type(3).Size(1, 1).Depth(16, 8).Data({90, 33})),
                                  32,
                                  {90, 90, 90, 33}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
