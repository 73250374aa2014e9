/*
 * Exercises the image size check with width and height alone, without any file. One table feeds it
 * accepted, non-positive and oversized pairs and compares both the returned bool and the recorded
 * failure status. A second test lowers the pixel limit inside a block and confirms that the old
 * limit is back after it.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "formats/CodecStatus.h"
#include "formats/ImageBounds.h"
#include "support/ParamNames.h"

namespace {

struct SizeCase {
    std::int64_t width;
    std::int64_t height;
    CodecStatus expected; // Ok when the size is accepted
};
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.width << " x " << c.height; }

class ImageSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ImageSizeTest, AcceptsPositiveSizesUpToTheBound)
{
    const SizeCase& c = GetParam();
    ClearCodecFailure();
    EXPECT_EQ(CheckImageSize(c.width, c.height), c.expected == CodecStatus::Ok);
    EXPECT_EQ(LastCodecFailure().status, c.expected);
}

// 2^14 by 2^14 is 2^28 pixels and passes; one more column adds 16384 pixels and fails. The last
// product is close to 2^64, which would come out negative in signed 64-bit arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ImageSizeTest,
    ::testing::Values(SizeCase{1, 1, CodecStatus::Ok}, SizeCase{1 << 14, 1 << 14, CodecStatus::Ok},
                      SizeCase{0, 5, CodecStatus::BadHeader}, SizeCase{5, -1, CodecStatus::BadHeader},
                      SizeCase{(1 << 14) + 1, 1 << 14, CodecStatus::TooLarge},
                      SizeCase{std::int64_t{1} << 29, 1, CodecStatus::TooLarge},
                      SizeCase{0xFFFFFFFF, 0xFFFFFFFF, CodecStatus::TooLarge}), NameFromPrintedParam());

TEST(ImagePixelLimitTest, ScopedLimitAppliesUntilItEnds)
{
    EXPECT_EQ(ImagePixelLimit(), kMaxImagePixels);
    {
        const ScopedImagePixelLimit limit(100);
        EXPECT_TRUE(CheckImageSize(10, 10));
        EXPECT_FALSE(CheckImageSize(101, 1));
        EXPECT_FALSE(CheckImageSize(11, 10));
    }
    EXPECT_EQ(ImagePixelLimit(), kMaxImagePixels);
    EXPECT_TRUE(CheckImageSize(11, 10));
}

} // namespace
