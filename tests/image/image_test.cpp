/*
 * Pins down how CImage owns, addresses and converts its pixel buffer. MakeImage hands a byte list
 * to SetData and Bytes reads the whole buffer back, so results are compared as vectors. Channel
 * conversion runs from a table of single pixels; the other tests cover copying, borrowing, moving
 * and dropping a buffer, and compare pointers to tell a shared buffer from a fresh one. Buffer and
 * format are separate state: several tests expect the buffer to go while width, height and
 * channels stay.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/Image.h"

namespace {

// The vector dies on return, so the picture is usable afterwards because SetData copies the bytes.
// SetData gets no length, so the list must hold width * height * channels bytes.
CImage MakeImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::vector<std::uint8_t> bytes)
{
    CImage image;
    image.SetData(bytes.data(), width, height, channels, channels * 8);
    return image;
}

std::vector<std::uint8_t> Bytes(const CImage& image)
{
    // Two pointers cannot become byte elements, so the braces select vector's iterator-pair
    // constructor and copy the range between them.
    return {image.GetData(), image.GetData() + image.GetDataSize()};
}

TEST(ImageTest, DefaultImageIsEmpty)
{
    CImage image;
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetHeight(), 0u);
    EXPECT_EQ(image.GetChannels(), 0u);
    EXPECT_EQ(image.GetBitsPerPixel(), 0u);
    EXPECT_FALSE(image.IsBorrowed());
    EXPECT_EQ(image.GetReferenceCount(), 1);
    EXPECT_EQ(image.PixelAt(0, 0), nullptr);
}

TEST(ImageTest, PixelAddressingIsBottomUpAndPacked)
{
    // 2 x 2 RGB: 12 bytes, pixel (1, 1) at byte 9, row 1 is the top row.
    CImage image = MakeImage(2, 2, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    EXPECT_EQ(image.GetDataSize(), 12u);
    // Rows carry no padding: (1 * 2 + 1) * 3 is 9, where rows padded to 4 bytes would put the
    // pixel at 8 + 3 = 11.
    EXPECT_EQ(image.PixelAt(1, 1) - image.GetData(), 9);
    EXPECT_EQ(image.PixelAt(0, 1) - image.GetData(), 6);
    EXPECT_EQ(image.PixelAt(1, 1), image.GetData() + (2 * 2 - 1) * 3);
    EXPECT_EQ(image.PixelAt(2, 0), nullptr);
    EXPECT_EQ(image.PixelAt(0, 2), nullptr);
    // The cast gives 4294967295, so a coordinate that dropped below zero in unsigned arithmetic
    // must be refused like one past the right edge.
    EXPECT_EQ(image.PixelAt(static_cast<std::uint32_t>(-1), 0), nullptr);
}

// The test picture is 1 x 1, so pixel holds `from` bytes, expected holds `to` bytes, and each is a
// whole buffer.
struct ConvertCase {
    std::uint32_t from;
    std::uint32_t to;
    std::vector<std::uint8_t> pixel;
    std::vector<std::uint8_t> expected;
};
void PrintTo(const ConvertCase& c, std::ostream* out) { *out << c.from << " to " << c.to << " channels"; }

class ConvertChannelsTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertChannelsTest, ConvertsOnePixel)
{
    const ConvertCase& c = GetParam();
    CImage image = MakeImage(1, 1, c.from, c.pixel);
    image.ConvertChannels(c.to);
    EXPECT_EQ(image.GetChannels(), c.to);
    EXPECT_EQ(image.GetBitsPerPixel(), c.to * 8);
    EXPECT_EQ(image.GetWidth(), 1u);
    EXPECT_EQ(image.GetHeight(), 1u);
    EXPECT_EQ(Bytes(image), c.expected);
    EXPECT_FALSE(image.IsBorrowed());
}

// Grey is repeated into the colours, a missing alpha becomes 255, and an alpha without a place in
// the target is dropped. Colour to grey is the plain mean: (10 + 20 + 31) / 3 gives 20, where a
// weighted luma would give about 18. Three times 255 is 765, so the last case also needs a sum
// wider than a byte.
INSTANTIATE_TEST_SUITE_P(EveryPair, ConvertChannelsTest,
                         ::testing::Values(ConvertCase{1, 3, {7}, {7, 7, 7}},
                                           ConvertCase{1, 4, {7}, {7, 7, 7, 255}},
                                           ConvertCase{2, 1, {9, 100}, {9}},
                                           ConvertCase{2, 3, {9, 100}, {9, 9, 9}},
                                           ConvertCase{2, 4, {9, 100}, {9, 9, 9, 100}},
                                           ConvertCase{3, 1, {10, 20, 31}, {20}},
                                           ConvertCase{3, 4, {1, 2, 3}, {1, 2, 3, 255}},
                                           ConvertCase{4, 1, {1, 2, 3, 4}, {2}},
                                           ConvertCase{4, 3, {1, 2, 3, 4}, {1, 2, 3}},
                                           ConvertCase{3, 1, {255, 255, 255}, {255}}),
                         [](const auto& testInfo) {
                             // The index keeps names unique, since 3 to 1 is listed twice:
                             // from3to1_5 and from3to1_9.
                             return "from" + std::to_string(testInfo.param.from) + "to" +
                                    std::to_string(testInfo.param.to) + "_" + std::to_string(testInfo.index);
                         });

TEST(ImageTest, ConvertToSameOrUnsupportedCountChangesNothing)
{
    // 3 is the count the picture already has; 2, 5 and 0 are refused as targets. The unchanged
    // pointer shows that the buffer was not even reallocated.
    for (std::uint32_t target : {3u, 2u, 5u, 0u}) {
        CImage image = MakeImage(2, 1, 3, {1, 2, 3, 4, 5, 6});
        const std::uint8_t* before = image.GetData();
        image.ConvertChannels(target);
        EXPECT_EQ(image.GetData(), before) << target;
        EXPECT_EQ(image.GetChannels(), 3u);
        EXPECT_EQ(Bytes(image), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    }
}

TEST(ImageTest, ConvertWithoutBufferChangesNothing)
{
    CImage image = MakeImage(2, 1, 3, {1, 2, 3, 4, 5, 6});
    image.FreeData();
    image.ConvertChannels(4);
    EXPECT_EQ(image.GetData(), nullptr);
    // The count must stay at 3: calling the picture 4 channels with no pixels converted would
    // misstate its format.
    EXPECT_EQ(image.GetChannels(), 3u);
}

TEST(ImageTest, CopyIsDeepAndOwned)
{
    CImage original = MakeImage(1, 1, 3, {1, 2, 3});
    original.SetTexts("first", "second");
    CImage copy(original);
    ASSERT_NE(copy.GetData(), original.GetData());
    EXPECT_EQ(Bytes(copy), Bytes(original));
    EXPECT_EQ(copy.GetFirstText(), "first");
    EXPECT_EQ(copy.GetSecondText(), "second");
    copy.GetData()[0] = 99;
    EXPECT_EQ(original.GetData()[0], 1);
}

// Copy construction takes the format only together with a buffer, so the copy reports zeros
// although the source still has its channel count. Assignment differs, as the next test shows.
TEST(ImageTest, CopyOfBufferlessImageIsEmpty)
{
    CImage original = MakeImage(4, 3, 3, std::vector<std::uint8_t>(36, 1));
    original.FreeData();
    CImage copy(original);
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetWidth(), 0u);
    EXPECT_EQ(copy.GetChannels(), 0u);
}

TEST(ImageTest, AssigningBufferlessImageDropsBufferKeepsFormat)
{
    CImage target = MakeImage(2, 2, 3, std::vector<std::uint8_t>(12, 5));
    CImage empty;
    target = empty;
    EXPECT_EQ(target.GetData(), nullptr);
    // These are the target's own values, not the zeros of the empty source.
    EXPECT_EQ(target.GetWidth(), 2u);
    EXPECT_EQ(target.GetHeight(), 2u);
    EXPECT_EQ(target.GetChannels(), 3u);
    EXPECT_EQ(target.GetBitsPerPixel(), 24u);
}

TEST(ImageTest, SelfAssignmentChangesNothing)
{
    CImage image = MakeImage(1, 1, 3, {1, 2, 3});
    const std::uint8_t* before = image.GetData();
    // An assignment that released the old buffer before copying would read freed bytes here. The
    // alias keeps compilers from warning about a plain self-assignment.
    CImage& alias = image;
    image = alias;
    EXPECT_EQ(image.GetData(), before);
    EXPECT_EQ(Bytes(image), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(ImageTest, BorrowedImageSharesAndNeverReleases)
{
    std::vector<std::uint8_t> owner{1, 2, 3, 4, 5, 6};
    {
        CImage borrowed;
        borrowed.Attach(owner.data(), 2, 1, 3, 24, true);
        EXPECT_TRUE(borrowed.IsBorrowed());
        // A borrowed target takes the source's pointer rather than copying.
        CImage source = MakeImage(1, 1, 1, {42});
        // Since source is declared after borrowed, it is destroyed first, and borrowed is left
        // holding a pointer to a released buffer. Its destructor must therefore leave that pointer
        // alone.
        borrowed = source;
        EXPECT_EQ(borrowed.GetData(), source.GetData());
        EXPECT_TRUE(borrowed.IsBorrowed());
        EXPECT_EQ(borrowed.GetChannels(), 1u);
    }
    // Neither buffer was freed by the borrowed image (ASan would report it).
    EXPECT_EQ(owner[0], 1);
    {
        // This time the picture still points at the vector's storage when it is destroyed, so a
        // release here would hit memory the vector owns.
        CImage borrowed;
        borrowed.Attach(owner.data(), 2, 1, 3, 24, true);
    }
    EXPECT_EQ(owner[5], 6);
}

TEST(ImageTest, AssignmentIntoOwningImageCopies)
{
    CImage source = MakeImage(1, 1, 3, {1, 2, 3});
    CImage target;
    target = source;
    EXPECT_NE(target.GetData(), source.GetData());
    EXPECT_EQ(Bytes(target), Bytes(source));
}

TEST(ImageTest, SetDataWithNullDropsBufferKeepsFormat)
{
    CImage image = MakeImage(1, 1, 4, {1, 2, 3, 4});
    // With a null pointer the other arguments are ignored: the width stays 1 rather than 9, and
    // the channels stay 4 rather than 1.
    image.SetData(nullptr, 9, 9, 1, 8);
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_EQ(image.GetWidth(), 1u);
    EXPECT_EQ(image.GetChannels(), 4u);
}

TEST(ImageTest, AllocateZeroFills)
{
    CImage image;
    image.Allocate(3, 2, 2);
    EXPECT_EQ(image.GetBitsPerPixel(), 16u);
    EXPECT_EQ(Bytes(image), std::vector<std::uint8_t>(12, 0));
}

TEST(ImageTest, MoveLeavesSourceEmpty)
{
    CImage source = MakeImage(1, 1, 3, {1, 2, 3});
    const std::uint8_t* buffer = source.GetData();
    CImage moved(std::move(source));
    EXPECT_EQ(moved.GetData(), buffer);
    EXPECT_EQ(source.GetData(), nullptr); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.GetWidth(), 0u);
}

TEST(ImageTest, ByteCountRefusesOverflow)
{
    // The product of the two sizes still fits in 64 bits; the factor of 4 is what overflows it.
    EXPECT_THROW(CImage::ByteCount(0xFFFFFFFFu, 0xFFFFFFFFu, 4), std::bad_alloc);
    EXPECT_EQ(CImage::ByteCount(3, 5, 4), 60u);
}

} // namespace
