/*
 * Checks the one-call zlib helpers, first each half against zlib's own functions and then the two
 * together. Testing InflateBuffer on streams from compress2, and DeflateBuffer with uncompress,
 * keeps a mistake shared by both halves from cancelling itself out. Both helpers return the number
 * of bytes written, and zero means failure with the reason in LastCodecFailure. The inflate tests
 * share kData and kStream, which are built once before the tests run.
 */
#include <gtest/gtest.h>

#include <vector>

#include <zlib.h>

#include "formats/CodecStatus.h"
#include "formats/ZlibBuffer.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Text that compresses well, so streams are far shorter than their data.
Bytes Repetitive(std::size_t count)
{
    Bytes bytes(count);
    // The letters repeat every 8 bytes and are shifted by 0, 1 or 2, changing every 97 bytes. Byte
    // 0 is 'p', while byte 97 is 'l' + 1 = 'm'.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>("plavenor"[i % 8] + (i / 97) % 3);
    return bytes;
}

// A stream made by zlib itself, independent of DeflateBuffer.
Bytes ZlibStream(const Bytes& data)
{
    // compress2 uses `length` both ways: it takes the capacity in and gives the real length back,
    // hence the resize afterwards.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes stream(length);
    EXPECT_EQ(compress2(stream.data(), &length, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
    stream.resize(length);
    return stream;
}

// The order of these two matters, because kStream is computed from kData and objects in one file
// are initialised from top to bottom.
const Bytes kData = Repetitive(5000);
const Bytes kStream = ZlibStream(kData);

// Takes its bytes by value, so the shared kStream stays intact for the other cases.
Bytes Edited(Bytes bytes, std::size_t offset, std::uint8_t value)
{
    bytes[offset] = value;
    return bytes;
}

TEST(InflateBufferTest, ExactCapacityGivesAllData)
{
    // There is no spare byte here: the stream's end and checksum still have to be handled once the
    // output is already full.
    Bytes out(kData.size());
    EXPECT_EQ(InflateBuffer(kStream.data(), kStream.size(), out.data(), out.size()), kData.size());
    EXPECT_EQ(out, kData);
}

TEST(InflateBufferTest, ShorterStreamReportsItsLength)
{
    // The filler 0xEE shows whether the tail of the larger buffer was touched.
    Bytes out(kData.size() + 100, 0xEE);
    EXPECT_EQ(InflateBuffer(kStream.data(), kStream.size(), out.data(), out.size()), kData.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(kData.size())), kData);
    EXPECT_EQ(out.back(), 0xEE) << "nothing is written past the stream's data";
}

struct InflateFailureCase {
    const char* name;
    Bytes stream;
    std::size_t capacity;
    CodecStatus status;
};
// GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const InflateFailureCase& c, std::ostream* out) { *out << c.name; }

class InflateFailureTest : public ::testing::TestWithParam<InflateFailureCase> {};

TEST_P(InflateFailureTest, ReturnsZeroWithReason)
{
    const InflateFailureCase& c = GetParam();
    Bytes out(c.capacity);
    ClearCodecFailure();
    EXPECT_EQ(InflateBuffer(c.stream.data(), c.stream.size(), out.data(), out.size()), 0u);
    EXPECT_EQ(LastCodecFailure().status, c.status) << LastCodecFailure().reason;
}

// A zlib stream ends in a four-byte checksum, so "checksumMissing" holds all the data yet still
// counts as cut. The two header bytes, read as one number, must be a multiple of 31; a second byte
// of zero breaks that, since 0x7800 leaves 30. Inverting the last byte is sure to change the
// checksum. The gzip case has a different wrapper around deflate data and is refused as corrupt.
INSTANTIATE_TEST_SUITE_P(
    Cases, InflateFailureTest,
    ::testing::Values(
        InflateFailureCase{"noInput", {}, 10, CodecStatus::Truncated},
        InflateFailureCase{"cutShort", Bytes(kStream.begin(), kStream.begin() + 20), kData.size(),
                           CodecStatus::Truncated},
        InflateFailureCase{"checksumMissing", Bytes(kStream.begin(), kStream.end() - 4), kData.size(),
                           CodecStatus::Truncated},
        InflateFailureCase{"moreThanCapacity", kStream, kData.size() - 1, CodecStatus::Corrupt},
        InflateFailureCase{"badHeader", Edited(kStream, 1, 0x00), kData.size(), CodecStatus::Corrupt},
        InflateFailureCase{"badChecksum", Edited(kStream, kStream.size() - 1, static_cast<std::uint8_t>(~kStream.back())),
                           kData.size(), CodecStatus::Corrupt},
        InflateFailureCase{"gzipHeader", {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3}, 10, CodecStatus::Corrupt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct DeflateCase {
    const char* name;
    Bytes data;
    int level;
};
void PrintTo(const DeflateCase& c, std::ostream* out) { *out << c.name; }

class DeflateBufferTest : public ::testing::TestWithParam<DeflateCase> {};

TEST_P(DeflateBufferTest, BoundAlwaysFitsAndZlibInflatesTheStream)
{
    const DeflateCase& c = GetParam();
    Bytes stream(DeflateBufferBound(c.data.size()));
    const std::size_t length = DeflateBuffer(stream.data(), stream.size(), c.data.data(), c.data.size(), c.level);
    // Even empty data makes a stream with a header and a checksum, so zero can stand for failure
    // without doubt.
    ASSERT_GT(length, 0u);
    // The spare byte gives the empty case a real buffer and leaves room for a stream that wrongly
    // holds one byte too many.
    Bytes back(c.data.size() + 1);
    uLongf backLength = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &backLength, stream.data(), static_cast<uLong>(length)), Z_OK);
    back.resize(backLength);
    EXPECT_EQ(back, c.data);
}

// Level 0 and random data hardly shrink or even grow, which puts the bound to the test; the
// repetitive data covers real compression.
INSTANTIATE_TEST_SUITE_P(Cases, DeflateBufferTest,
                         ::testing::Values(DeflateCase{"empty", {}, 9}, DeflateCase{"oneByte", {42}, 9},
                                           DeflateCase{"repetitiveLevel9", Repetitive(70000), 9},
                                           DeflateCase{"repetitiveLevel1", Repetitive(70000), 1},
                                           DeflateCase{"storedLevel0", Repetitive(70000), 0},
                                           DeflateCase{"randomLevel9", SeededBytes(70000, 5), 9}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DeflateBufferTest, TooSmallCapacityOrBadLevelGivesZero)
{
    // Random bytes do not compress, and the header and checksum come on top, so a buffer of the
    // data's own size is too small.
    const Bytes data = SeededBytes(4096, 11);
    Bytes stream(data.size());
    ClearCodecFailure();
    EXPECT_EQ(DeflateBuffer(stream.data(), stream.size(), data.data(), data.size(), 9), 0u);
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::WriteFailed);

    // The capacity is now sufficient, so the failure must come from level 13, above zlib's highest
    // level of 9.
    Bytes roomy(DeflateBufferBound(data.size()));
    ClearCodecFailure();
    EXPECT_EQ(DeflateBuffer(roomy.data(), roomy.size(), data.data(), data.size(), 13), 0u);
    EXPECT_EQ(LastCodecFailure().status, CodecStatus::WriteFailed);
}

TEST(ZlibBufferTest, RoundTripThroughBothHalves)
{
    for (const Bytes& data : {kData, SeededBytes(3000, 2)}) {
        Bytes stream(DeflateBufferBound(data.size()));
        const std::size_t length = DeflateBuffer(stream.data(), stream.size(), data.data(), data.size(), 9);
        ASSERT_GT(length, 0u);
        Bytes back(data.size());
        // The stream's real length is passed, not the size of its buffer, whose tail is unused.
        EXPECT_EQ(InflateBuffer(stream.data(), length, back.data(), back.size()), data.size());
        EXPECT_EQ(back, data);
    }
}

} // namespace
