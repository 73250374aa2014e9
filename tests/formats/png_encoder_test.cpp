/*
 * Checks PNG writing from the filtered rows up to the committed file. Saved files are cut into
 * chunks by a small parser here, and their contents are compared with zlib, libpng and the
 * project's own reader, so an error shared by encoder and decoder still shows. Pixel buffers run
 * bottom row first while PNG rows run top row first, so comparisons with libpng flip the rows and
 * those with LoadPNG do not. Tests that touch the disk work in their own TemporaryDirectory, whose
 * listing also shows whether a refused or finished save left stray files.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "formats/AtomicFileWriter.h"
#include "formats/PngDecoder.h"
#include "formats/PngEncoder.h"
#include "formats/PngTextChunks.h"
#include "formats/ZlibBuffer.h"
#include "support/LibpngReference.h"
#include "support/PngTestFiles.h"
#include "support/TestSupport.h"

namespace {

using namespace png_test;

// The crc is the value stored in the file, not a computed one; ZlibChunkCrc gives the value to
// hold it against.
struct ParsedChunk {
    std::string type;
    Bytes data;
    std::uint32_t crc;
};

// The caller must make sure that four bytes exist from `at`, as the indexing is unchecked. The
// casts come before the shifts because a plain byte would become a signed int, which 0x80 or more
// shifted by 24 overflows. Bytes 0, 0, 1, 44 give 300.
std::uint32_t BigEndian32(const Bytes& bytes, std::size_t at)
{
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// Splits a written file into its chunks; fails the test on a malformed layout.
std::vector<ParsedChunk> ParseChunks(const Bytes& file)
{
    std::vector<ParsedChunk> chunks;
    const Bytes signature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The size test comes first so that std::equal cannot read past a short file. This is EXPECT
    // because gtest's ASSERT macros need a function returning void; a file under 8 bytes then
    // skips the loop and yields no chunks.
    EXPECT_TRUE(file.size() >= 8 && std::equal(signature.begin(), signature.end(), file.begin()));
    for (std::size_t at = 8; at < file.size();) {
        // Twelve bytes are the least a chunk takes: length, type and CRC of four each, with no
        // data. Fewer bytes left over at the end are reported here too.
        if (at + 12 > file.size()) {
            ADD_FAILURE() << "chunk head cut short at " << at;
            break;
        }
        const std::uint32_t length = BigEndian32(file, at);
        // Widening the length before adding keeps a huge value from wrapping in 32 bits where
        // size_t is larger, which would let a bad chunk through. Once this passes, the data and
        // the CRC behind it are both in range.
        if (at + 12 + std::size_t{length} > file.size()) {
            ADD_FAILURE() << "chunk data cut short at " << at;
            break;
        }
        const auto data = file.begin() + static_cast<std::ptrdiff_t>(at + 8);
        chunks.push_back({std::string(file.begin() + static_cast<std::ptrdiff_t>(at + 4), data),
                          Bytes(data, data + length), BigEndian32(file, at + 8 + length)});
        // An IHDR at 8 with 13 data bytes moves on by 25, to 33.
        at += 12 + std::size_t{length};
    }
    return chunks;
}

std::uint32_t ZlibChunkCrc(const ParsedChunk& chunk)
{
    // A PNG CRC covers the type and the data but not the length field, so the sum starts with the
    // four type characters.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.type.data()), 4);
    // zlib answers its initial value for a null buffer, which an empty vector may give.
    if (!chunk.data.empty())
        crc = crc32(crc, chunk.data.data(), static_cast<uInt>(chunk.data.size()));
    return static_cast<std::uint32_t>(crc);
}

Bytes Inflate(const Bytes& stream, std::size_t size)
{
    // The spare byte exposes a stream that holds too much: one extra byte comes back as a longer
    // result, and more than that makes uncompress fail for lack of room.
    Bytes out(size + 1);
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
    out.resize(length);
    return out;
}

// Rows of a bottom-row-first buffer in file order, to compare with libpng.
Bytes TopRowFirst(const Bytes& pixels, std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel)
{
    const std::size_t rowBytes = std::size_t{width} * bytesPerPixel;
    Bytes rows;
    // The test runs before the decrement, so the body sees height - 1 down to 0. A condition of y
    // >= 0 would never end on an unsigned counter.
    for (std::uint32_t y = height; y-- > 0;)
        rows.insert(rows.end(), pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * y),
                    pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * (y + 1)));
    return rows;
}

// ---------------------------------------------------------------------------

struct FilterCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bytesPerPixel;
    Bytes pixels;   // bottom row first
    Bytes expected; // top row first, with filter type bytes
};
// gtest finds this overload by argument lookup and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

class FilterRowsTest : public ::testing::TestWithParam<FilterCase> {};

// Each row takes the filter whose residuals, as signed bytes, sum smallest;
// the first of the five on a tie; the top row is filtered against zeros.
TEST_P(FilterRowsTest, PicksTheFilterWithTheSmallestSignedResiduals)
{
    const FilterCase& c = GetParam();
    const Bytes before = c.pixels;
    auto filtered = FilterPNGRows(c.width, c.height, c.bytesPerPixel, c.pixels.data());
    // Fatal, because the next check reads through the pointer. The result carries no size, so the
    // expected bytes decide how much is compared.
    ASSERT_TRUE(filtered);
    EXPECT_EQ(Bytes(filtered.get(), filtered.get() + c.expected.size()), c.expected);
    EXPECT_EQ(c.pixels, before);
}

// In two-row cases the pixels start with the lower row and the expected bytes with the upper one.
// In averageBetweenLeftAndUp the lower row 50, 100 lies under 100, 100: Sub costs 50 + 50, Up 50 +
// 0, and Average 0 + (100 - 75) = 25, hence 3, 0, 25. In averageWrapsModulo256 the residual 200
// counts as -56, so Average costs 56 against 156 for None.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterRowsTest,
    ::testing::Values(FilterCase{"flatRowKeepsNone", 2, 1, 1, {0, 0}, {0, 0, 0}},
                      // Sub and Paeth tie on a top row: Sub comes first.
                      FilterCase{"rampTakesSub", 4, 1, 1, {10, 11, 12, 13}, {1, 10, 1, 1, 1}},
                      FilterCase{"subStepsByWholePixels", 2, 1, 4, {1, 2, 3, 4, 11, 22, 33, 44},
                                 {1, 1, 2, 3, 4, 10, 20, 30, 40}},
                      FilterCase{"rgbTieKeepsNone", 1, 1, 3, {5, 6, 7}, {0, 5, 6, 7}},
                      // Read unsigned, Sub (1 + 254) would beat None (1 + 255).
                      FilterCase{"magnitudesAreSigned", 2, 1, 1, {1, 255}, {0, 1, 255}},
                      FilterCase{"averageWrapsModulo256", 2, 1, 1, {200, 100}, {3, 200, 0}},
                      // Up and Paeth tie on the lower row: Up comes first.
                      FilterCase{"rowLikeTheOneAboveTakesUp", 2, 2, 1, {51, 91, 50, 90}, {1, 50, 40, 2, 1, 1}},
                      FilterCase{"averageBetweenLeftAndUp", 2, 2, 1, {50, 100, 100, 100}, {1, 100, 0, 3, 0, 25}},
                      FilterCase{"paethFollowsTheNearerNeighbour", 2, 2, 1, {30, 40, 10, 20}, {1, 10, 10, 4, 20, 10}},
                      FilterCase{"paethAcrossAnEdge", 3, 2, 1, {100, 100, 100, 50, 50, 50},
                                 {1, 50, 0, 0, 4, 50, 0, 0}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---------------------------------------------------------------------------

struct SaveCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerPixel;
    // The PNG colour type expected in IHDR: 0 grey, 2 RGB, 4 grey with alpha, 6 RGBA. SavePNG is
    // not given it and has to derive it from the bits per pixel.
    std::uint8_t colourType;
};
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

// The plain TESTs below share this name but not this fixture; the parameterised runs are
// registered as Depths/PngSaveTest.
class PngSaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(PngSaveTest, WritesThreeChunksThatDecodeToTheSamePixels)
{
    const SaveCase& c = GetParam();
    // Samples are 8 bits wide, so this is also the channel count that libpng should report.
    const std::uint32_t bytesPerPixel = c.bitsPerPixel / 8;
    TemporaryDirectory directory;
    const std::string path = directory.File("out.png");
    const Bytes pixels = SeededBytes(std::size_t{c.width} * c.height * bytesPerPixel, c.width * 131 + c.height);
    const Bytes before = pixels;

    ASSERT_TRUE(SavePNG(path, c.width, c.height, c.bitsPerPixel, pixels.data()));
    EXPECT_EQ(pixels, before) << "the caller's buffer must not change";
    // Finding only the target shows that no temporary file outlives a successful save.
    EXPECT_EQ(directory.List(), std::vector<std::string>{"out.png"});

    const Bytes file = ReadBytes(path);
    const std::vector<ParsedChunk> chunks = ParseChunks(file);
    // Fatal, because the checks below index all three chunks.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[0].data, HeaderData(c.width, c.height, 8, c.colourType));
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    for (const ParsedChunk& chunk : chunks)
        EXPECT_EQ(chunk.crc, ZlibChunkCrc(chunk)) << chunk.type;
    // IEND has no data, so its twelve bytes are the same in any PNG: zero length, type, and the
    // CRC of the type alone.
    const Bytes tail{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(Bytes(file.end() - 12, file.end()), tail);

    // Each row carries one filter type byte ahead of its pixels: the 7 by 5 grey case gives (7 +
    // 1) * 5 = 40.
    const std::size_t filteredSize = (std::size_t{c.width} * bytesPerPixel + 1) * c.height;
    auto filtered = FilterPNGRows(c.width, c.height, bytesPerPixel, pixels.data());
    EXPECT_EQ(Inflate(chunks[1].data, filteredSize), Bytes(filtered.get(), filtered.get() + filteredSize));

    ReferenceImage reference;
    ASSERT_TRUE(DecodeWithLibpng(file, reference));
    EXPECT_EQ(reference.channels, bytesPerPixel);
    EXPECT_EQ(reference.pixels, TopRowFirst(pixels, c.width, c.height, bytesPerPixel));

    LoadedImage loaded = LoadPNG(path);
    ASSERT_TRUE(loaded) << LastCodecFailure().reason;
    EXPECT_EQ(loaded.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(Bytes(loaded.pixels.get(), loaded.pixels.get() + pixels.size()), pixels);
    EXPECT_EQ(GetPNGBitsPerPixel(path), static_cast<int>(c.bitsPerPixel));
}

// Besides the four depths, the cases cover a single pixel, many one-pixel rows, and a width of
// 300, which needs two bytes in the header.
INSTANTIATE_TEST_SUITE_P(Depths, PngSaveTest,
                         ::testing::Values(SaveCase{"grey", 7, 5, 8, 0}, SaveCase{"greyAlpha", 5, 3, 16, 4},
                                           SaveCase{"rgb", 6, 4, 24, 2}, SaveCase{"rgba", 3, 7, 32, 6},
                                           SaveCase{"rgbOnePixel", 1, 1, 24, 2}, SaveCase{"greyWide", 300, 2, 8, 0},
                                           SaveCase{"rgbaTall", 1, 40, 32, 6}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(PngSaveTest, IncompressibleImageStillGivesAValidFile)
{
    constexpr std::uint32_t kSide = 64;
    const Bytes pixels = SeededBytes(kSide * kSide * 4, 99);
    const std::size_t filteredSize = (kSide * 4 + 1) * kSide;
    auto filtered = FilterPNGRows(kSide, kSide, 4, pixels.data());

    // The stream is larger than its input, so a block of the input's size cannot hold it.
    Bytes tooSmall(filteredSize);
    // A result of 0 means that the stream did not fit.
    EXPECT_EQ(DeflateBuffer(tooSmall.data(), tooSmall.size(), filtered.get(), filteredSize, 9), 0u);

    TemporaryDirectory directory;
    const std::string path = directory.File("noise.png");
    ASSERT_TRUE(SavePNG(path, kSide, kSide, 32, pixels.data()));
    const std::vector<ParsedChunk> chunks = ParseChunks(ReadBytes(path));
    ASSERT_EQ(chunks.size(), 3u);
    // Proves that the noise really grew when compressed; data that shrank would leave the
    // larger-than-input case untested.
    EXPECT_GT(chunks[1].data.size(), filteredSize);
    LoadedImage loaded = LoadPNG(path);
    ASSERT_TRUE(loaded) << LastCodecFailure().reason;
    EXPECT_EQ(Bytes(loaded.pixels.get(), loaded.pixels.get() + pixels.size()), pixels);
}

TEST(PngSaveTest, OtherDepthsWriteNothing)
{
    TemporaryDirectory directory;
    // A 2 by 2 image needs 32 bytes even at 64 bits per pixel, so the buffer covers all the depths
    // tried.
    const Bytes pixels(64, 7);
    // Depths 12 and 15 would pass for one byte per pixel after an integer division by 8, while 40
    // and 64 are whole bytes but too deep.
    for (std::uint32_t depth : {0u, 1u, 12u, 15u, 40u, 64u}) {
        // Without this, the status left by the previous depth could satisfy the check.
        ClearCodecFailure();
        EXPECT_FALSE(SavePNG(directory.File("x.png"), 2, 2, depth, pixels.data())) << depth;
        EXPECT_EQ(LastCodecFailure().status, CodecStatus::Unsupported);
    }
    EXPECT_TRUE(directory.List().empty());
}

TEST(PngSaveTest, EmptyImageOrNoPixelsWriteNothing)
{
    TemporaryDirectory directory;
    // Exactly 2 * 2 * 3 bytes, so in each call only the zero side or the null pointer is at fault.
    const Bytes pixels(12, 7);
    EXPECT_FALSE(SavePNG(directory.File("a.png"), 0, 2, 24, pixels.data()));
    EXPECT_FALSE(SavePNG(directory.File("b.png"), 2, 0, 24, pixels.data()));
    EXPECT_FALSE(SavePNG(directory.File("c.png"), 2, 2, 24, nullptr));
    EXPECT_TRUE(directory.List().empty());
}

TEST(PngSaveTest, FailedSaveKeepsExistingFileAndLeavesNoTemporary)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("keep.png");
    WriteBytes(path, {1, 2, 3});
    const Bytes pixels(12, 0);
    // Two failures are covered: this one is refused for its depth, and the later one cannot open a
    // file in a directory that does not exist.
    EXPECT_FALSE(SavePNG(path, 2, 2, 12, pixels.data()));
    EXPECT_EQ(ReadBytes(path), (Bytes{1, 2, 3}));
    ClearCodecFailure();
    EXPECT_FALSE(SavePNG(directory.File("missing/out.png"), 2, 2, 24, pixels.data()));
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::CannotOpen);
    EXPECT_EQ(directory.List(), std::vector<std::string>{"keep.png"});
}

TEST(PngSaveTest, KeepsAnExistingFileAndTakesTheCopyName)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("again.png");
    const Bytes first{1, 2, 3};
    const Bytes second{9, 8, 7};
    ASSERT_TRUE(SavePNG(path, 1, 1, 24, first.data()));
    ASSERT_TRUE(SavePNG(path, 1, 1, 24, second.data()));
    // The second save neither fails nor overwrites; " copy" goes in before the extension, and
    // callers learn the name actually used from LastCommittedPath.
    EXPECT_EQ(LastCommittedPath(), directory.File("again copy.png"));
    for (const auto& [name, pixels] : {std::pair{"again.png", first}, std::pair{"again copy.png", second}}) {
        LoadedImage loaded = LoadPNG(directory.File(name));
        ASSERT_TRUE(loaded) << name;
        EXPECT_EQ(Bytes(loaded.pixels.get(), loaded.pixels.get() + 3), pixels) << name;
    }
}

// The keys a thumbnail cache entry carries, an empty text and Latin-1 bytes.
const std::vector<PNGTextEntry> kThumbnailKeys = {
    {"Thumb::URI", "file:///tmp/a%20b.png"}, {"Thumb::MTime", "1700000000"}, {"Empty", ""}, {"Software", "Caf\xE9"}};

TEST(PngTextTest, WritesTextChunksThatLibpngAndTheChunkReaderRead)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("keys.png");
    // A single row reads the same in both row orders, so the libpng result can be compared below
    // without TopRowFirst.
    const Bytes pixels{10, 20, 30, 40, 50, 60};
    AtomicFileWriter file(path);
    ASSERT_TRUE(WritePNG(file, 2, 1, 24, pixels.data(), kThumbnailKeys));
    // WritePNG only fills the writer; the file is read under its final name after the commit.
    ASSERT_TRUE(file.Commit());

    std::map<std::string, std::string> expected;
    for (const PNGTextEntry& entry : kThumbnailKeys)
        expected[entry.keyword] = entry.text;
    std::map<std::string, std::string> fromLibpng;
    ASSERT_TRUE(ReadTextWithLibpng(ReadBytes(path), fromLibpng));
    EXPECT_EQ(fromLibpng, expected);
    EXPECT_EQ(ReadPNGTextChunks(path), expected);
    // The picture is unchanged by the text around it.
    ReferenceImage image;
    ASSERT_TRUE(DecodeWithLibpng(ReadBytes(path), image));
    EXPECT_EQ(image.pixels, pixels);
}

TEST(PngTextTest, RefusesKeywordsPngCannotHoldAndWritesNothing)
{
    TemporaryDirectory directory;
    const Bytes pixels(3, 0);
    // The keywords are empty, one character over PNG's limit of 79, and one holding the NUL that
    // separates keyword from text in a tEXt chunk. The explicit length 3 keeps the string from
    // ending at that NUL.
    for (const std::string& keyword : {std::string(), std::string(80, 'k'), std::string("a\0b", 3)}) {
        const PNGTextEntry entries[] = {{keyword, "text"}};
        {
            // The inner scope destroys the uncommitted writer before the directory is listed, so
            // the check also covers what the writer leaves behind.
            AtomicFileWriter file(directory.File("bad.png"));
            EXPECT_FALSE(WritePNG(file, 1, 1, 24, pixels.data(), entries)) << keyword.size();
        }
        EXPECT_TRUE(directory.List().empty());
    }
}

TEST(PngTextTest, ChunkReaderSkipsDamagedChunksAndRefusesCutFiles)
{
    TemporaryDirectory directory;
    const std::string path = directory.File("keys.png");
    const Bytes pixels(3, 0);
    {
        AtomicFileWriter file(path);
        ASSERT_TRUE(WritePNG(file, 1, 1, 24, pixels.data(), kThumbnailKeys));
        ASSERT_TRUE(file.Commit());
    }
    Bytes bytes = ReadBytes(path);
    // The first tEXt chunk, Thumb::URI, gets a wrong CRC.
    const std::vector<ParsedChunk> chunks = ParseChunks(bytes);
    // The text chunks start right after IHDR, which the offset below relies on.
    ASSERT_EQ(chunks[1].type, "tEXt");
    Bytes damaged = bytes;
    // Signature 8, IHDR head 8, its data 13 and its CRC 4 put the text chunk at 33. Its own head
    // of 8 and its data lead to the first CRC byte, and flipping all the bits is certain to change
    // it.
    damaged[8 + 8 + 13 + 4 + 8 + chunks[1].data.size()] ^= 0xFF;
    WriteBytes(path, damaged);
    const auto read = ReadPNGTextChunks(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->count("Thumb::URI"), 0u);
    // One damaged chunk costs only its own entry; reading goes on with the next.
    EXPECT_EQ(read->at("Thumb::MTime"), "1700000000");

    // Starts from the undamaged bytes and drops exactly the twelve of IEND, so the remaining
    // chunks are whole and only the end marker is absent.
    WriteBytes(path, Bytes(bytes.begin(), bytes.end() - 12));
    EXPECT_FALSE(ReadPNGTextChunks(path)) << "no IEND";
    WriteBytes(path, {'G', 'I', 'F', '8', '9', 'a'});
    EXPECT_FALSE(ReadPNGTextChunks(path));
    EXPECT_FALSE(ReadPNGTextChunks(directory.File("missing.png")));
}

} // namespace
