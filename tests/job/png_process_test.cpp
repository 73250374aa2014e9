/*
 * Converts small hand-built PNG files through CResize::Process and checks the depth and exact
 * pixels of the PNG that comes out. The parameterised cases go through one path: write the source
 * bytes, run a job that keeps the size, load the result and compare it with the expected bytes.
 * Separate tests cover how the format table finds PNG by name and that a damaged source leaves no
 * output.
 */
#include <gtest/gtest.h>

#include <vector>

#include "formats/FormatTable.h"
#include "formats/PngDecoder.h"
#include "formats/PngEncoder.h"
#include "job/Resize.h"
#include "support/PngTestFiles.h"
#include "support/TestSupport.h"

namespace {

using namespace png_test;

// No sizing mode: every image keeps its own size.
CResize KeepSizeJob(bool forceRGBA) { return CResize(false, false, false, false, false, 100, 75, 75, forceRGBA); }

// Copies the pixels as one block without row padding: 2 x 1 at 24 bits gives 2 * 1 * 24 / 8 = 6
// bytes. The image must have loaded, so callers assert that first.
Bytes Pixels(const LoadedImage& image)
{
    return {image.pixels.get(), image.pixels.get() + std::size_t{image.width} * image.height * image.bitsPerPixel / 8};
}

struct ProcessCase {
    const char* name;
    Bytes source;
    bool forceRGBA;
    std::uint32_t outputBitsPerPixel;
    Bytes expected; // output pixels, bottom row first
};
// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const ProcessCase& c, std::ostream* out) { *out << c.name; }

class PngProcessTest : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(PngProcessTest, ReadsAndWritesPngThroughTheFormatTable)
{
    const ProcessCase& c = GetParam();
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    WriteBytes("photo.png", c.source);
    CResize job = KeepSizeJob(c.forceRGBA);
    // The upper-case extension checks that the writer is found whatever the case, and that the
    // name is reported back unchanged.
    const ConversionOutcome outcome = job.Process("photo.png", "thumb.PNG");
    ASSERT_TRUE(outcome.Produced()) << outcome.failureReason;
    EXPECT_EQ(outcome.writtenFiles, std::vector<std::string>{"thumb.PNG"});

    LoadedImage output = LoadPNG("thumb.PNG");
    ASSERT_TRUE(output) << LastCodecFailure().reason;
    EXPECT_EQ(output.bitsPerPixel, c.outputBitsPerPixel);
    EXPECT_EQ(Pixels(output), c.expected);
}

// Two RGB entries: index 0 is red, index 1 is blue.
const Bytes kPalette{255, 0, 0, 0, 0, 255};

// Worked results: 16-bit grey keeps the high byte, so 0xABCD becomes 0xAB. In the palette case the
// top bits 0 and 1 pick red with alpha 0 and blue with alpha 200. The two-row case comes back as
// 7, 6, 9, 8 because the bottom row is first.
INSTANTIATE_TEST_SUITE_P(
    Sources, PngProcessTest,
    ::testing::Values(
        ProcessCase{"rgb", SimpleFile(HeaderData(2, 1, 8, 2), FilteredRows({{1, 2, 3, 4, 5, 6}})), false, 24,
                    {1, 2, 3, 4, 5, 6}},
        ProcessCase{"greyAlphaKeepsTwoChannels", SimpleFile(HeaderData(1, 2, 8, 4), FilteredRows({{9, 8}, {7, 6}})),
                    false, 16, {7, 6, 9, 8}},
        ProcessCase{"grey16", SimpleFile(HeaderData(2, 1, 16, 0), FilteredRows({{0xAB, 0xCD, 0x01, 0x02}})), false, 8,
                    {0xAB, 0x01}},
        ProcessCase{"paletteWithAlpha",
                    File({Chunk("IHDR", HeaderData(2, 1, 1, 3)), Chunk("PLTE", kPalette), Chunk("tRNS", {0, 200}),
                          Chunk("IDAT", Compress(FilteredRows({{0b01000000}}))), Chunk("IEND")}),
                    false, 32, {255, 0, 0, 0, 0, 0, 255, 200}},
        ProcessCase{"forcedToRGBA", SimpleFile(HeaderData(2, 1, 8, 0), FilteredRows({{10, 20}})), true, 32,
                    {10, 10, 10, 255, 20, 20, 20, 255}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PngProcessTest, PngRowFollowsBmpInSearchOrder)
{
    const ImageFormat* png = FindImageFormat(ImageFormatId::Png);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->load, &LoadPNG);
    // A read lookup matches the extension anywhere in the name, and when two match, the earlier
    // table row wins: "a.bmp.png" is taken as BMP.
    EXPECT_EQ(FindFormatBySearchText("holiday.PNG.bak"), png);
    EXPECT_EQ(FindFormatBySearchText("a.bmp.png"), FindImageFormat(ImageFormatId::Bmp));
    EXPECT_EQ(FindFormatForWriting("out.png"), png);
}

TEST(PngProcessTest, BrokenPngWritesNothing)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    Bytes broken = SimpleFile(HeaderData(2, 1, 8, 2), FilteredRows({{1, 2, 3, 4, 5, 6}}));
    // IEND takes 12 bytes, so the other 8 come off the IDAT: its 4-byte checksum and the last 4
    // bytes of data.
    broken.erase(broken.end() - 20, broken.end()); // the IDAT cut short, IEND gone
    WriteBytes("broken.png", broken);
    CResize job = KeepSizeJob(false);
    const ConversionOutcome outcome = job.Process("broken.png", "out.png");
    EXPECT_FALSE(outcome.Produced());
    EXPECT_FALSE(outcome.failureReason.empty());
    // The whole listing is compared, so a partial or temporary output left behind would also fail.
    EXPECT_EQ(directory.List(), std::vector<std::string>{"broken.png"});
}

} // namespace
