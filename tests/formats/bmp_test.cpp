#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formats/Bmp.h"
#include "formats/ByteOrder.h"
#include "formats/SwapRedBlue.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A BMP file as other programs write it: rows in file order, padded to 4 bytes.
Bytes BuildBMP(std::int32_t width, std::int32_t height, std::uint16_t bitCount, const Bytes& palette,
               const std::vector<Bytes>& fileRows, std::uint32_t compression = 0)
{
    const std::uint32_t dataOffset = 54 + static_cast<std::uint32_t>(palette.size());
    Bytes file(dataOffset, 0);
    file[0] = 'B';
    file[1] = 'M';
    WriteLE32(&file[10], dataOffset);
    WriteLE32(&file[14], 40);
    WriteLE32(&file[18], static_cast<std::uint32_t>(width));
    WriteLE32(&file[22], static_cast<std::uint32_t>(height));
    WriteLE16(&file[26], 1);
    WriteLE16(&file[28], bitCount);
    WriteLE32(&file[30], compression);
    WriteLE32(&file[46], static_cast<std::uint32_t>(palette.size() / 4));
    std::copy(palette.begin(), palette.end(), file.begin() + 54);
    for (Bytes row : fileRows) {
        row.resize((row.size() + 3) / 4 * 4, 0);
        file.insert(file.end(), row.begin(), row.end());
    }
    WriteLE32(&file[2], static_cast<std::uint32_t>(file.size()));
    return file;
}

Bytes Pixels(const LoadedImage& image)
{
    return {image.pixels.get(), image.pixels.get() + std::size_t{image.width} * image.height * image.bitsPerPixel / 8};
}

struct RoundTripCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerPixel;
};

class BmpRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(BmpRoundTripTest, WritesAndReadsBackTheSamePixels)
{
    const RoundTripCase& c = GetParam();
    TemporaryDirectory directory;
    const std::string path = directory.File("image.bmp");
    const Bytes pixels = SeededBytes(std::size_t{c.width} * c.height * c.bitsPerPixel / 8, c.width * 31 + c.height);
    const Bytes before = pixels;

    ASSERT_TRUE(SaveBMP(path, c.width, c.height, c.bitsPerPixel, pixels.data()));
    EXPECT_EQ(pixels, before) << "the caller's buffer must not change";

    const Bytes file = ReadBytes(path);
    const std::uint32_t stride = (c.width * c.bitsPerPixel / 8 + 3) / 4 * 4;
    const std::uint32_t table = c.bitsPerPixel == 8 ? 1024 : 0;
    ASSERT_EQ(file.size(), 54 + table + stride * c.height);
    EXPECT_EQ(ReadLE32(&file[2]), file.size());
    EXPECT_EQ(ReadLE32(&file[10]), 54 + table);
    EXPECT_EQ(ReadLE32(&file[34]), stride * c.height);

    LoadedImage loaded = LoadBMP(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded.width, c.width);
    EXPECT_EQ(loaded.height, c.height);
    EXPECT_EQ(loaded.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(Pixels(loaded), pixels);
    EXPECT_EQ(GetBMPWidth(path), static_cast<int>(c.width));
    EXPECT_EQ(GetBMPHeight(path), static_cast<int>(c.height));
    EXPECT_EQ(GetBMPBitsPerPixel(path), static_cast<int>(c.bitsPerPixel));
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
    EXPECT_EQ(Bytes(file.begin() + 54 + 4 * 255, file.begin() + 54 + 4 * 256), (Bytes{255, 255, 255, 0}));
    EXPECT_EQ(Bytes(file.begin() + 54 + 4 * 9, file.begin() + 54 + 4 * 10), (Bytes{9, 9, 9, 0}));
}

TEST(BmpTest, ThirtyTwoBitKeepsAlphaAndSwapsToRGBA)
{
    const Bytes file = BuildBMP(1, 1, 32, {}, {{1, 2, 3, 4}});
    LoadedImage image = DecodeBMP(file.data(), file.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(Pixels(image), (Bytes{3, 2, 1, 4}));
}

TEST(BmpTest, TopDownFileLoadsBottomRowFirst)
{
    // Stored top row first: rows (1,2,3) then (4,5,6) with a negative height.
    const Bytes file = BuildBMP(1, -2, 24, {}, {{3, 2, 1}, {6, 5, 4}});
    LoadedImage image = DecodeBMP(file.data(), file.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(Pixels(image), (Bytes{4, 5, 6, 1, 2, 3}));
}

TEST(BmpTest, TopDownProbeAnswersPositiveHeight)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("topdown.bmp");
    WriteBytes(path, BuildBMP(1, -2, 24, {}, {{3, 2, 1}, {6, 5, 4}}));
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
    EXPECT_EQ(Pixels(image), (Bytes{255, 0, 0, 0, 0, 255}));

    TemporaryDirectory directory;
    const std::string path = directory.File("palette.bmp");
    WriteBytes(path, file);
    EXPECT_EQ(GetBMPBitsPerPixel(path), 24);
}

TEST(BmpTest, GreyRampOrMissingTableLoadsAsGrey)
{
    Bytes ramp;
    for (int i = 0; i < 256; ++i)
        ramp.insert(ramp.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
    for (const Bytes& palette : {ramp, Bytes{}}) {
        const Bytes file = BuildBMP(2, 1, 8, palette, {{17, 200}});
        LoadedImage image = DecodeBMP(file.data(), file.size());
        ASSERT_TRUE(image);
        EXPECT_EQ(image.bitsPerPixel, 8u);
        EXPECT_EQ(Pixels(image), (Bytes{17, 200}));
    }
}

TEST(BmpTest, IndexBeyondPaletteIsRefused)
{
    const Bytes file = BuildBMP(2, 1, 8, {255, 0, 0, 0, 0, 0, 255, 0}, {{1, 2}});
    EXPECT_FALSE(DecodeBMP(file.data(), file.size()));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::Corrupt);
}

struct RefusedCase {
    const char* name;
    Bytes file;
    CodecStatus status;
};

class BmpRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(BmpRefusedTest, IsRefusedWithReason)
{
    const RefusedCase& c = GetParam();
    ClearCodecFailure();
    EXPECT_FALSE(DecodeBMP(c.file.data(), c.file.size()));
    EXPECT_EQ(LastCodecFailure().status, c.status);
    EXPECT_FALSE(LastCodecFailure().reason.empty());
}

Bytes WithField32(Bytes file, std::size_t offset, std::uint32_t value)
{
    WriteLE32(&file[offset], value);
    return file;
}

const Bytes kSmallRgb = BuildBMP(2, 2, 24, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});

INSTANTIATE_TEST_SUITE_P(
    Cases, BmpRefusedTest,
    ::testing::Values(
        RefusedCase{"empty", {}, CodecStatus::Truncated},
        RefusedCase{"headerOnly", Bytes(kSmallRgb.begin(), kSmallRgb.begin() + 30), CodecStatus::Truncated},
        RefusedCase{"pixelsCut", Bytes(kSmallRgb.begin(), kSmallRgb.end() - 3), CodecStatus::Truncated},
        RefusedCase{"rle8", BuildBMP(2, 1, 8, {}, {{0, 0}}, 1), CodecStatus::Unsupported},
        RefusedCase{"bitFields", BuildBMP(1, 1, 32, {}, {{0, 0, 0, 0}}, 3), CodecStatus::Unsupported},
        RefusedCase{"oneBit", BuildBMP(8, 1, 1, {}, {{0}}), CodecStatus::Unsupported},
        RefusedCase{"fourBit", BuildBMP(2, 1, 4, {}, {{0}}), CodecStatus::Unsupported},
        RefusedCase{"sixteenBit", BuildBMP(1, 1, 16, {}, {{0, 0}}), CodecStatus::Unsupported},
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
        RefusedCase{"os2CoreHeader", WithField32(kSmallRgb, 14, 12), CodecStatus::Unsupported}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(BmpTest, SignatureIsNotChecked)
{
    Bytes file = kSmallRgb;
    file[0] = 'X';
    file[1] = 'Y';
    EXPECT_TRUE(DecodeBMP(file.data(), file.size()));
}

TEST(BmpTest, ProbesAnswerMinusOneForMissingFile)
{
    EXPECT_EQ(GetBMPWidth("/nonexistent/x.bmp"), -1);
    EXPECT_EQ(GetBMPHeight("/nonexistent/x.bmp"), -1);
    EXPECT_EQ(GetBMPBitsPerPixel("/nonexistent/x.bmp"), -1);
    EXPECT_FALSE(LoadBMP("/nonexistent/x.bmp"));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::CannotOpen);
}

TEST(BmpTest, ProbesReadRawFieldsOfUnsupportedFiles)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("rle.bmp");
    WriteBytes(path, BuildBMP(3, 2, 8, {}, {{0, 0, 0}, {0, 0, 0}}, 1));
    EXPECT_EQ(GetBMPWidth(path), 3);
    EXPECT_EQ(GetBMPHeight(path), 2);
    EXPECT_EQ(GetBMPBitsPerPixel(path), 8);
}

TEST(BmpTest, SaveRefusesOtherDepthsAndWritesNothing)
{
    TemporaryDirectory directory;
    const Bytes pixels(16, 0);
    for (std::uint32_t depth : {16u, 12u, 0u, 40u}) {
        EXPECT_FALSE(SaveBMP(directory.File("x.bmp"), 2, 2, depth, pixels.data()));
        EXPECT_EQ(LastCodecFailure().status, CodecStatus::Unsupported);
    }
    EXPECT_TRUE(directory.List().empty());
}

TEST(BmpTest, FailedSaveKeepsExistingFileAndLeavesNoTemporary)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("keep.bmp");
    WriteBytes(path, {1, 2, 3});
    const Bytes pixels(12, 0);
    EXPECT_FALSE(SaveBMP(path, 2, 2, 16, pixels.data()));
    EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 3}));
    EXPECT_FALSE(SaveBMP(directory.File("missing/out.bmp"), 2, 2, 24, pixels.data()));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::CannotOpen);
    EXPECT_EQ(directory.List(), std::vector<std::string>{"keep.bmp"});
}

TEST(SwapRedBlueTest, SwapsTwiceToIdentity)
{
    Bytes rgba{1, 2, 3, 4, 5, 6, 7, 8};
    SwapRedBlue(2, 1, 32, rgba.data());
    EXPECT_EQ(rgba, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
    SwapRedBlue(2, 1, 32, rgba.data());
    EXPECT_EQ(rgba, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    Bytes grey{1, 2, 3};
    SwapRedBlue(3, 1, 8, grey.data());
    EXPECT_EQ(grey, (Bytes{1, 2, 3}));
    SwapRedBlue(3, 1, 24, nullptr);
}

} // namespace
