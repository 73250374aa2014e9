#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "formats/Gif.h"
#include "formats/ImageBounds.h"
#include "support/CodecTestSupport.h"
#include "support/ModernFixtures.h"
#include "support/TestSupport.h"

namespace {

constexpr HeaderProbes kProbes{GetGIFWidth, GetGIFHeight, GetGIFBitsPerPixel};

// Built from palette indices, so every file matches its source exactly; the
// interlaced one in picture row order, the animation with its first frame.
const ReferenceCase kCases[] = {
    {"plain.gif", "source_gif.png", 0},
    {"interlaced.gif", "source_gif_tall.png", 0},
    {"animated.gif", "source_gif.png", 0},
};

TEST(Gif, DecodesToTheExactPixelsAndProbesAgree)
{
    for (const ReferenceCase& c : kCases) {
        SCOPED_TRACE(c.file);
        ExpectDecodesLikeReference(DecodeGIF, kProbes, c);
        EXPECT_EQ(FindFormatForReading(TestDataPath(std::string("modern/") + c.file))->id, ImageFormatId::Gif);
    }
}

// Files that other decoders read (these pictures are Pillow's): the first
// frame complete, then the file cut before that frame's block terminator or
// a broken extension after it; and a file without any colour table, whose
// indices are grey levels.
const ReferenceCase kWildCases[] = {
    {"cut_after_frame.gif", "first_frame.gif.ref.png", 0},
    {"broken_extension.gif", "first_frame.gif.ref.png", 0},
    {"no_colour_table.gif", "no_colour_table.gif.ref.png", 0},
};

TEST(Gif, ReadsTheFirstFrameWhereOtherDecodersDo)
{
    for (const ReferenceCase& c : kWildCases) {
        SCOPED_TRACE(c.file);
        ExpectDecodesLikeReference(DecodeGIF, kProbes, c, "wild/");
    }
}

TEST(Gif, TransparentIndexBecomesAlpha)
{
    const std::vector<std::uint8_t> file = ModernFixture("transparent.gif");
    const LoadedImage image = DecodeGIF(file.data(), file.size());
    ASSERT_TRUE(image) << LastCodecFailure().reason;
    const LoadedImage source = ModernReference("source_gif.png");
    ExpectShape(image, {16, 12, 32});
    EXPECT_EQ(GetGIFBitsPerPixel(TestDataPath("modern/transparent.gif")), 32);
    // Index 0 (the top-left 2 x 3 block and every 32nd index) is transparent;
    // the rest keep the source's colour, opaque.
    int transparent = 0;
    for (std::size_t pixel = 0; pixel < std::size_t{16} * 12; ++pixel) {
        const std::uint8_t* got = &image.pixels[pixel * 4];
        const std::uint8_t* want = &source.pixels[pixel * 3];
        if (got[3] == 0) {
            ++transparent;
            continue;
        }
        EXPECT_EQ(got[3], 255);
        EXPECT_EQ((std::vector<std::uint8_t>(got, got + 3)), (std::vector<std::uint8_t>(want, want + 3)));
    }
    // (x / 2 + 8 * (y / 3)) % 32 == 0: two columns of the top three rows.
    EXPECT_EQ(transparent, 6);
    const std::uint32_t topLeft = (11 * 16 + 0) * 4;
    EXPECT_EQ(image.pixels[topLeft + 3], 0);
}

// A GIF89a of `width` x `height` whose only frame covers (1, 1, 2 x 2) of
// the screen: two colours, the frame's pixels all index 1.
std::vector<std::uint8_t> SmallFrameOnLargerScreen(std::uint8_t width, std::uint8_t height)
{
    return {'G', 'I', 'F', '8', '9', 'a', width, 0, height, 0, 0x80, 0, 0,
            // Global colour table: black, then pure red.
            0, 0, 0, 255, 0, 0,
            // Image descriptor at (1, 1), 2 x 2, no local table.
            0x2C, 1, 0, 1, 0, 2, 0, 2, 0, 0,
            // LZW minimum code size 2; each index 1 after its own clear code
            // (4), so codes stay 3 bits: 4 1 4 1 4 1 4 1, then end (5).
            2, 4, 0x0C, 0xC3, 0x30, 0x05, 0, 0x3B};
}

TEST(Gif, FrameIsPlacedOnItsScreenWhichIsTransparentElsewhere)
{
    const std::vector<std::uint8_t> file = SmallFrameOnLargerScreen(4, 3);
    const LoadedImage image = DecodeGIF(file.data(), file.size());
    ASSERT_TRUE(image) << LastCodecFailure().reason;
    ExpectShape(image, {4, 3, 32});
    // Rows bottom first: picture rows 1 and 2 hold the frame at columns 1-2.
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            const std::uint8_t* pixel = &image.pixels[(y * 4 + x) * 4];
            const bool inFrame = x >= 1 && x <= 2 && y <= 1;
            EXPECT_EQ(pixel[3], inFrame ? 255 : 0) << x << "," << y;
            EXPECT_EQ(pixel[0], inFrame ? 255 : 0) << x << "," << y;
        }
}

TEST(Gif, RefusesBrokenFilesWithAReasonAndQuietly)
{
    const std::vector<std::uint8_t> good = ModernFixture("plain.gif");
    std::vector<std::uint8_t> notGif = good;
    notGif[0] = 'X';
    std::vector<std::uint8_t> unflaggedTable = SmallFrameOnLargerScreen(4, 3);
    unflaggedTable[10] = 0; // no global table: its six bytes now read as a bad record
    const std::vector<std::uint8_t> cutAfterFrame = WildFixture("cut_after_frame.gif");
    // Header, table and descriptor (29 bytes), the code size, then the
    // first two bytes of the frame's codes as a block of their own.
    std::vector<std::uint8_t> firstBlockOnly = Cut(SmallFrameOnLargerScreen(4, 3), 30);
    firstBlockOnly.insert(firstBlockOnly.end(), {2, 0x0C, 0xC3});
    const RefusedCase cases[] = {
        {"empty", {}, CodecStatus::Truncated},
        {"not a GIF", notGif, CodecStatus::BadHeader},
        {"cut in the frame", Cut(good, good.size() - 30), CodecStatus::Truncated},
        {"cut in the frame's last data block", Cut(cutAfterFrame, cutAfterFrame.size() - 1), CodecStatus::Truncated},
        {"cut between the frame's data blocks", firstBlockOnly, CodecStatus::Truncated},
        {"no image before the end", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, CodecStatus::Corrupt},
        {"colour table without its flag", unflaggedTable, CodecStatus::Corrupt},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefusedQuietly(DecodeGIF, LoadGIF, "broken.gif", c);
    }
}

TEST(Gif, ScreensAboveThePixelBoundAreRefused)
{
    const ScopedImagePixelLimit limit(11);
    const std::vector<std::uint8_t> file = SmallFrameOnLargerScreen(4, 3);
    ClearCodecFailure();
    EXPECT_FALSE(DecodeGIF(file.data(), file.size()));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::TooLarge);
}

} // namespace
