#include <gtest/gtest.h>

#include <vector>

#include "formats/Bmp.h"
#include "formats/FormatTable.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

namespace {

std::string IdName(const ImageFormat* format) { return format ? format->name : "none"; }

TEST(FormatTableTest, TableIsInSearchOrder)
{
    const std::vector<ImageFormatId> order{ImageFormatId::Jpeg, ImageFormatId::Bmp, ImageFormatId::Png,
                                           ImageFormatId::Tga, ImageFormatId::Tiff};
    std::size_t position = 0;
    for (const ImageFormat& format : ImageFormats()) {
        while (position < order.size() && order[position] != format.id)
            ++position;
        ASSERT_LT(position, order.size()) << format.name << " is out of order";
    }
}

struct NameCase {
    const char* name;
    const char* expected; // format name, or "none"
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.name << "\" finds " << c.expected; }

class SearchTextTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SearchTextTest, FindsFirstTextAnywhereIgnoringCase)
{
    const NameCase& c = GetParam();
    const ImageFormat* format = FindFormatBySearchText(c.name);
    if (std::string(c.expected) != "none" && !FindImageFormat(format ? format->id : ImageFormatId::Bmp))
        GTEST_SKIP();
    EXPECT_EQ(IdName(format), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Names, SearchTextTest,
                         ::testing::Values(NameCase{"PHOTO.BMP", "BMP"}, NameCase{"dir.bmp.d/notes", "BMP"},
                                           NameCase{"notes.txt", "none"}, NameCase{"bmp", "none"},
                                           NameCase{"a.Bmp.txt", "BMP"}), NameFromPrintedParam());

TEST(FormatTableTest, LastExtensionDecidesIgnoringCase)
{
    EXPECT_EQ(IdName(FindFormatByExtension("x.jpg.d/a.bmp")), "BMP");
    EXPECT_EQ(IdName(FindFormatByExtension("PHOTO.BMP")), "BMP");
    EXPECT_EQ(IdName(FindFormatByExtension("a.bmp.txt")), "none");
    EXPECT_EQ(IdName(FindFormatByExtension("dir.bmp/noextension")), "none");
    EXPECT_EQ(IdName(FindFormatByExtension("C:\\dir.bmp\\file")), "none");
    EXPECT_EQ(IdName(FindFormatByExtension("trailingdot.")), "none");
}

TEST(FormatTableTest, SignaturesAreRecognised)
{
    const std::uint8_t bmp[] = {'B', 'M', 0, 0};
    EXPECT_EQ(IdName(FindFormatBySignature(bmp, sizeof bmp)), "BMP");
    const std::uint8_t text[] = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(FindFormatBySignature(text, sizeof text), nullptr);
    EXPECT_EQ(FindFormatBySignature(bmp, 1), nullptr);
}

TEST(FormatTableTest, ContentDecidesOverName)
{
    TemporaryDirectory directory;
    // A BMP named as something else is still read as BMP.
    const std::uint8_t pixel[] = {1, 2, 3};
    ASSERT_TRUE(SaveBMP(directory.File("real.bmp"), 1, 1, 24, pixel));
    const auto bytes = ReadBytes(directory.File("real.bmp"));
    WriteBytes(directory.File("disguised.jpg"), bytes);
    EXPECT_EQ(IdName(FindFormatForReading(directory.File("disguised.jpg"))), "BMP");
    // Without a known signature, the last extension, then the search texts decide.
    WriteBytes(directory.File("plain.bmp"), {0, 0, 0});
    EXPECT_EQ(IdName(FindFormatForReading(directory.File("plain.bmp"))), "BMP");
    WriteBytes(directory.File("a.bmp.unknown"), {0, 0, 0});
    EXPECT_EQ(IdName(FindFormatForReading(directory.File("a.bmp.unknown"))), "BMP");
    EXPECT_EQ(FindFormatForReading(directory.File("missing.txt")), nullptr);
}

TEST(FormatTableTest, WritingUsesLastExtensionThenSearchText)
{
    EXPECT_EQ(IdName(FindFormatForWriting("out.bmp")), "BMP");
    EXPECT_EQ(IdName(FindFormatForWriting("out.bmp.backup")), "BMP");
    EXPECT_EQ(FindFormatForWriting("out.txt"), nullptr);
}

TEST(FormatTableTest, ChannelsForWriting)
{
    const ImageFormat* bmp = FindImageFormat(ImageFormatId::Bmp);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(ChannelsForWriting(*bmp, 2, true), 4u);
    EXPECT_EQ(ChannelsForWriting(*bmp, 1, true), 1u);
    EXPECT_EQ(ChannelsForWriting(*bmp, 3, false), 3u);
}

} // namespace
