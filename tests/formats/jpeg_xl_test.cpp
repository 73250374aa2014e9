#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/FormatTable.h"
#include "formats/ImageBounds.h"
#include "formats/JpegXl.h"
#include "support/CodecTestSupport.h"
#include "support/ModernFixtures.h"
#include "support/TestSupport.h"

namespace {

constexpr HeaderProbes kProbes{GetJXLWidth, GetJXLHeight, GetJXLBitsPerPixel};

// Lossless files match their sources (16 bits: the library rounds where the
// PNG reader keeps the high byte), the lossy one djxl's 8-bit output; an
// animation gives its first frame. The picture of several groups is decoded
// on several threads, each group put back in its place.
const ReferenceCase kCases[] = {
    {"lossy.jxl", "lossy.jxl.ref.png", 0},   {"lossless.jxl", "source_rgb.png", 0},
    {"lossless_alpha.jxl", "source_rgba.png", 0}, {"deep16.jxl", "source_deep16.png", 1},
    {"animated.jxl", "source_rgb.png", 0},    {"multigroup.jxl", "source_multigroup.png", 0},
};

TEST(JpegXl, DecodesLikeTheReferenceDecoderAndProbesAgree)
{
    for (const ReferenceCase& c : kCases) {
        SCOPED_TRACE(c.file);
        const LoadedImage image = ExpectDecodesLikeReference(DecodeJXL, kProbes, c);
        EXPECT_EQ(image.orientation, 1);
        // Plain sRGB pixels carry no profile.
        EXPECT_TRUE(image.iccProfile.empty());
        EXPECT_EQ(FindFormatForReading(TestDataPath(std::string("modern/") + c.file))->id, ImageFormatId::JpegXl);
    }
}

TEST(JpegXl, PremultipliedAlphaComesOutStraight)
{
    // Stored (122, 61, 61) at alpha 125 and the like; the reference holds
    // each divided by its alpha.
    ExpectDecodesLikeReference(DecodeJXL, kProbes, {"premultiplied.jxl", "premultiplied.jxl.ref.png", 1}, "wild/");
}

TEST(JpegXl, LibraryLinesNeverReachStandardError)
{
    // The library warns about a header extension it skips: the file still
    // decodes and probes, and only the process's own line is printed.
    ::testing::internal::CaptureStderr();
    ExpectDecodesLikeReference(DecodeJXL, kProbes, {"extension.jxl", "shown_colour.png", 0}, "wild/");
    std::fputs("our own line\n", stderr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "our own line\n");
}

TEST(JpegXl, RefusesBrokenFilesWithAReasonAndQuietly)
{
    const std::vector<std::uint8_t> good = ModernFixture("lossy.jxl");
    std::vector<std::uint8_t> notJxl = good;
    notJxl[0] = 'X';
    // Damaged past the headers: the library prints its failure's trace.
    std::vector<std::uint8_t> damaged = good;
    for (std::size_t i = 20; i < damaged.size(); i += 7)
        damaged[i] ^= 0x55;
    // Damaged in its groups' data only: the failures, and the library's
    // traces of them, come from the runner's threads.
    std::vector<std::uint8_t> damagedGroups = ModernFixture("multigroup.jxl");
    for (std::size_t i = damagedGroups.size() / 2; i < damagedGroups.size(); i += 7)
        damagedGroups[i] ^= 0x55;
    const RefusedCase cases[] = {
        {"empty", {}, CodecStatus::Truncated},
        {"signature only", Cut(good, 2), CodecStatus::Truncated},
        {"not a JPEG XL file", notJxl, CodecStatus::BadHeader},
        {"cut", Cut(good, good.size() - 20), CodecStatus::Truncated},
        {"damaged image data", damaged, CodecStatus::Corrupt},
        {"damaged groups", damagedGroups, CodecStatus::Corrupt},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefusedQuietly(DecodeJXL, LoadJXL, "broken.jxl", c);
    }
}

TEST(JpegXl, ImagesAboveThePixelBoundAreRefused)
{
    const ScopedImagePixelLimit limit(16 * 12 - 1);
    const std::vector<std::uint8_t> file = ModernFixture("lossless.jxl");
    ClearCodecFailure();
    EXPECT_FALSE(DecodeJXL(file.data(), file.size()));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::TooLarge);
}

} // namespace
