/*
 * Checks how an image format is picked from a file name, from leading bytes, or from both, and
 * which channel count is used when writing. The lookups return a pointer into one table, or null
 * when nothing matches, and most tests compare the format's name instead of the pointer. Pure
 * lookups run on literal names and byte arrays. The tests of reading write small files into a
 * temporary directory first, because that lookup opens the file and lets its content outweigh its
 * name. Names settle the matter only where the content is unknown or is TIFF-shaped.
 */
#include <gtest/gtest.h>

#include <vector>

#include "formats/Bmp.h"
#include "formats/Tiff.h"
#include "formats/FormatTable.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

namespace {

// Maps a null result to "none", so a hit and a miss compare as text and a failure prints a format
// name instead of an address.
std::string IdName(const ImageFormat* format) { return format ? format->name : "none"; }

TEST(FormatTableTest, TableIsInSearchOrder)
{
    // The full order, of which the table may hold a subset: entries missing from the table are
    // stepped over.
    const std::vector<ImageFormatId> order{ImageFormatId::Jpeg, ImageFormatId::Bmp,  ImageFormatId::Png,
                                           ImageFormatId::Tga,  ImageFormatId::Tiff, ImageFormatId::Heic,
                                           ImageFormatId::Avif, ImageFormatId::WebP, ImageFormatId::JpegXl,
                                           ImageFormatId::Gif,  ImageFormatId::Raw};
    std::size_t position = 0;
    for (const ImageFormat& format : ImageFormats()) {
        // The position carries over from one format to the next and does not go back. With a table
        // of Jpeg, Png, Bmp it would stop at 0, then at 2, and the search for Bmp from there would
        // run to 11, the size of the list, and fail.
        while (position < order.size() && order[position] != format.id)
            ++position;
        ASSERT_LT(position, order.size()) << format.name << " is out of order";
    }
}

struct NameCase {
    const char* name;
    const char* expected; // format name, or "none"
};
// GoogleTest finds this overload by argument-dependent lookup and uses it wherever it prints the
// parameter.
void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.name << "\" finds " << c.expected; }

class SearchTextTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SearchTextTest, FindsFirstTextAnywhereIgnoringCase)
{
    const NameCase& c = GetParam();
    const ImageFormat* format = FindFormatBySearchText(c.name);
    // Skips the case when the format is not in the table. A null result is looked up as BMP, the
    // one format these cases expect: if BMP is in the table the test goes on and fails below,
    // otherwise there was nothing to find.
    if (std::string(c.expected) != "none" && !FindImageFormat(format ? format->id : ImageFormatId::Bmp))
        GTEST_SKIP();
    EXPECT_EQ(IdName(format), c.expected);
}

// The text may stand in a directory name or before another extension, but the bare letters "bmp"
// without a dot are not enough.
INSTANTIATE_TEST_SUITE_P(Names, SearchTextTest,
                         ::testing::Values(NameCase{"PHOTO.BMP", "BMP"}, NameCase{"dir.bmp.d/notes", "BMP"},
                                           NameCase{"notes.txt", "none"}, NameCase{"bmp", "none"},
                                           NameCase{"a.Bmp.txt", "BMP"}), NameFromPrintedParam());

TEST(FormatTableTest, LastExtensionDecidesIgnoringCase)
{
    // The earlier ".jpg" sits in a directory name and must not win over the file's own extension.
    EXPECT_EQ(IdName(FindFormatByExtension("x.jpg.d/a.bmp")), "BMP");
    EXPECT_EQ(IdName(FindFormatByExtension("PHOTO.BMP")), "BMP");
    EXPECT_EQ(IdName(FindFormatByExtension("a.bmp.txt")), "none");
    EXPECT_EQ(IdName(FindFormatByExtension("dir.bmp/noextension")), "none");
    // A backslash separates directories as a slash does, so the dot before it belongs to the
    // directory and the file has no extension.
    EXPECT_EQ(IdName(FindFormatByExtension("C:\\dir.bmp\\file")), "none");
    // A final dot leaves an empty extension, which must match no format.
    EXPECT_EQ(IdName(FindFormatByExtension("trailingdot.")), "none");
}

TEST(FormatTableTest, SignaturesAreRecognised)
{
    const std::uint8_t bmp[] = {'B', 'M', 0, 0};
    EXPECT_EQ(IdName(FindFormatBySignature(bmp, sizeof bmp)), "BMP");
    const std::uint8_t text[] = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(FindFormatBySignature(text, sizeof text), nullptr);
    // The same buffer with a length of 1: "B" alone is not a signature, and the lookup has to
    // respect the length it is given.
    EXPECT_EQ(FindFormatBySignature(bmp, 1), nullptr);
}

TEST(FormatTableTest, SignaturesOfTheNewerFormats)
{
    using Head = std::vector<std::uint8_t>;
    // Builds the first 12 bytes of an ISO media file: a big-endian box size of 28, the box type
    // and the major brand. Exactly four characters are copied without the terminator, so a shorter
    // brand such as "crx " needs its trailing space.
    auto ftyp = [](const char* brand) {
        Head head{0, 0, 0, 0x1C, 'f', 't', 'y', 'p'};
        head.insert(head.end(), brand, brand + 4);
        return head;
    };
    // Near misses stand beside the matches: a RIFF file holding WAVE, a GIF version 88a and a
    // Fujifilm mark lacking its last two characters must all name nothing.
    const struct {
        Head head;
        const char* expected;
    } cases[] = {
        {ftyp("heic"), "HEIC"},
        {ftyp("mif1"), "HEIC"},
        {ftyp("avif"), "AVIF"},
        {ftyp("avis"), "AVIF"},
        {ftyp("isom"), "none"}, // an MP4 video
        {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'}, "WebP"},
        {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}, "none"},
        {{0xFF, 0x0A, 0xFA}, "JPEG XL"},
        {{0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}, "JPEG XL"},
        {{'G', 'I', 'F', '8', '7', 'a'}, "GIF"},
        {{'G', 'I', 'F', '8', '9', 'a'}, "GIF"},
        {{'G', 'I', 'F', '8', '8', 'a'}, "none"},
        // Camera RAW formats with signatures of their own.
        {ftyp("crx "), "RAW"}, // CR3
        {{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'W', ' '}, "RAW"},
        {{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A'}, "none"},
        {{'I', 'I', 'R', 'O', 8, 0, 0, 0}, "RAW"}, // ORF
        {{'I', 'I', 'R', 'S', 8, 0, 0, 0}, "RAW"},
        {{'M', 'M', 'O', 'R', 0, 0, 0, 8}, "RAW"},
        {{'I', 'I', 'U', 0, 8, 0, 0, 0}, "RAW"}, // RW2
        {{'F', 'O', 'V', 'b'}, "RAW"},          // X3F
        {{0, 'M', 'R', 'M'}, "RAW"},            // MRW
        // DNG and the other TIFF-based RAW files start as TIFF.
        {{'I', 'I', '*', 0, 8, 0, 0, 0}, "TIFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IdName(FindFormatBySignature(c.head.data(), c.head.size())), c.expected) << c.expected;
    // A signature cut short names nothing.
    const Head avif = ftyp("avif");
    // The head is 12 bytes long, so a length of 11 drops the last letter of the brand.
    EXPECT_EQ(FindFormatBySignature(avif.data(), 11), nullptr);
}

TEST(FormatTableTest, NewerFormatsByNameAndOnlyWebPAndAvifWritten)
{
    for (const auto& [name, expected] : {std::pair{"a.HEIF", "HEIC"}, std::pair{"a.heic", "HEIC"},
                                         std::pair{"a.avif", "AVIF"}, std::pair{"a.webp", "WebP"},
                                         std::pair{"a.jxl", "JPEG XL"}, std::pair{"a.Gif", "GIF"}})
        EXPECT_EQ(IdName(FindFormatByExtension(name)), expected) << name;
    EXPECT_EQ(IdName(FindFormatForWriting("out.webp")), "WebP");
    EXPECT_EQ(IdName(FindFormatForWriting("out.avif")), "AVIF");
    // The lookup for writing refuses these names although the extension lookup knows all three
    // formats, so a format that can be read is not thereby offered for saving.
    for (const char* readOnly : {"out.heic", "out.jxl", "out.gif"})
        EXPECT_EQ(FindFormatForWriting(readOnly), nullptr) << readOnly;
    for (const ImageFormatId id : {ImageFormatId::WebP, ImageFormatId::Avif}) {
        const ImageFormat& format = *FindImageFormat(id);
        // Neither format is given one or two channels: 1 is raised to 3, and 2 to 4, while 4 stays
        // as it is.
        EXPECT_EQ(ChannelsForWriting(format, 1, false), 3u) << format.name;
        EXPECT_EQ(ChannelsForWriting(format, 2, false), 4u) << format.name;
        EXPECT_EQ(ChannelsForWriting(format, 4, true), 4u) << format.name;
    }
}

TEST(FormatTableTest, ContentDecidesOverName)
{
    TemporaryDirectory directory;
    // A BMP named as something else is still read as BMP.
    const std::uint8_t pixel[] = {1, 2, 3};
    // One pixel of 24 bits takes exactly the three bytes of the array.
    ASSERT_TRUE(SaveBMP(directory.File("real.bmp"), 1, 1, 24, pixel));
    const auto bytes = ReadBytes(directory.File("real.bmp"));
    WriteBytes(directory.File("disguised.jpg"), bytes);
    EXPECT_EQ(IdName(FindFormatForReading(directory.File("disguised.jpg"))), "BMP");
    // Without a known signature, the last extension, then the search texts decide.
    WriteBytes(directory.File("plain.bmp"), {0, 0, 0});
    // Three zero bytes match no signature, which leaves the choice to the name.
    EXPECT_EQ(IdName(FindFormatForReading(directory.File("plain.bmp"))), "BMP");
    WriteBytes(directory.File("a.bmp.unknown"), {0, 0, 0});
    // The last extension is unknown here, so the ".bmp" in the middle is found by the search
    // texts.
    EXPECT_EQ(IdName(FindFormatForReading(directory.File("a.bmp.unknown"))), "BMP");
    // This file was not created, and its name matches nothing either, so the result is null and
    // not an error.
    EXPECT_EQ(FindFormatForReading(directory.File("missing.txt")), nullptr);
}

TEST(FormatTableTest, RawFilesByExtensionAndTiffShapedOnesByContent)
{
    for (const char* name : {"a.dng", "A.CR2", "a.cr3", "a.nef", "a.nrw", "a.arw", "a.srf", "a.sr2", "a.orf", "a.raf",
                             "a.rw2", "a.pef", "a.srw", "a.x3f", "a.3fr", "a.iiq", "a.rwl", "a.erf", "a.kdc", "a.dcr",
                             "a.mrw"})
        EXPECT_EQ(IdName(FindFormatByExtension(name)), "RAW") << name;
    EXPECT_EQ(FindFormatForWriting("out.dng"), nullptr);

    TemporaryDirectory directory;
    const auto dng = ReadBytes(TestDataPath("raw/mosaic.dng"));
    const std::uint8_t pixel[] = {1, 2, 3, 4};
    ASSERT_TRUE(SaveTIFF(directory.File("plain.tif"), 1, 1, 32, pixel));
    const auto tiff = ReadBytes(directory.File("plain.tif"));
    // A TIFF header takes 8 bytes, so the mark goes into bytes 8 and 9 of a copy, and the unmarked
    // file remains for the other cases.
    auto cr2 = tiff;
    cr2[8] = 'C';
    cr2[9] = 'R';
    const struct {
        const char* name;
        // A reference, so the three byte vectors above must outlive the array.
        const std::vector<std::uint8_t>& bytes;
        const char* expected;
    } cases[] = {
        {"camera.dng", dng, "RAW"},
        {"dng-named.tif", dng, "RAW"},     // the DNGVersion tag decides
        {"cr2-marked.tif", cr2, "RAW"},    // "CR" after the TIFF header
        {"plain.tif", tiff, "TIFF"},       // a TIFF that is not a RAW
        {"plain-named.jpg", tiff, "TIFF"}, // content over a non-RAW extension
        {"tiff-shaped.nef", tiff, "RAW"},  // NEF, ARW, PEF... are TIFF-shaped: their extension decides
    };
    for (const auto& c : cases) {
        WriteBytes(directory.File(c.name), c.bytes);
        EXPECT_EQ(IdName(FindFormatForReading(directory.File(c.name))), c.expected) << c.name;
    }
    // A first directory pointing past the end, or a huge entry count, is just not RAW.
    auto broken = tiff;
    // Bytes 4 to 7 of a TIFF header hold the offset of the first directory. In a little-endian
    // file whose byte 7 is 0 this gives 0x7F7F7F, over 8 million, far past the end of a one-pixel
    // file. The signature in bytes 0 to 3 is untouched, so the answer stays TIFF.
    broken[4] = broken[5] = broken[6] = 0x7F;
    WriteBytes(directory.File("broken.tif"), broken);
    EXPECT_EQ(IdName(FindFormatForReading(directory.File("broken.tif"))), "TIFF");
}

TEST(FormatTableTest, WritingUsesLastExtensionThenSearchText)
{
    EXPECT_EQ(IdName(FindFormatForWriting("out.bmp")), "BMP");
    // "backup" is no known extension, so the search text decides, as it does for reading.
    EXPECT_EQ(IdName(FindFormatForWriting("out.bmp.backup")), "BMP");
    EXPECT_EQ(FindFormatForWriting("out.txt"), nullptr);
}

TEST(FormatTableTest, ChannelsForWriting)
{
    const ImageFormat* bmp = FindImageFormat(ImageFormatId::Bmp);
    ASSERT_NE(bmp, nullptr);
    // Two channels become four for BMP, while one and three are kept.
    EXPECT_EQ(ChannelsForWriting(*bmp, 2, true), 4u);
    EXPECT_EQ(ChannelsForWriting(*bmp, 1, true), 1u);
    EXPECT_EQ(ChannelsForWriting(*bmp, 3, false), 3u);
}

} // namespace
