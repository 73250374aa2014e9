/*
 * Drives ZlibInflateStream the way a reader of file chunks would. InflateInPieces supplies a piece
 * of input, drains the output until more input is needed, repeats this, and lets Finish give the
 * verdict. One suite runs a good stream through many piece sizes, the other checks that broken
 * streams end with the right status. The streams come from zlib's compress2, so the inflater is
 * not tested against code of its own family.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <zlib.h>

#include "formats/CodecStatus.h"
#include "formats/ZlibInflateStream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Data with long matches, so one input byte can release far more output.
Bytes Repetitive(std::size_t count)
{
    Bytes bytes(count);
    // The shift changes every 997 bytes and runs from 0 to 4. Byte 997 has index 997 % 8 = 5, so
    // it is 'n' + 1 = 'o'.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>("plavenor"[i % 8] + (i / 997) % 5);
    return bytes;
}

Bytes ZlibStream(const Bytes& data)
{
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes stream(length);
    EXPECT_EQ(compress2(stream.data(), &length, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
    stream.resize(length);
    return stream;
}

// kStream is made from kData, so it has to be defined after it.
const Bytes kData = Repetitive(20000);
const Bytes kStream = ZlibStream(kData);

struct Outcome {
    // Holds what came out before a failure too, so output alone does not mean success; `finished`
    // decides that.
    Bytes output;
    bool finished = false;
};

// Feeds `stream` in pieces of `inputPiece` bytes and takes the output in
// pieces of `outputPiece`, as a reader of chunks does.
Outcome InflateInPieces(const Bytes& stream, std::uint64_t capacity, std::size_t inputPiece, std::size_t outputPiece)
{
    // The capacity limits the total output over all calls, not the size of one piece.
    ZlibInflateStream inflater(capacity);
    Outcome outcome;
    Bytes piece(outputPiece);
    // An empty stream never enters the loop, so in that case Finish alone has to report the
    // missing data.
    for (std::size_t taken = 0; taken < stream.size() && !inflater.Ended() && !inflater.Failed();) {
        const std::size_t size = std::min(inputPiece, stream.size() - taken);
        inflater.Supply(stream.data() + taken, size);
        taken += size;
        // The loop goes on until nothing came out and input is wanted. Stopping at NeedsInput
        // alone could leave output behind, as one input byte may release more than one output
        // piece can hold.
        for (;;) {
            const std::size_t got = inflater.Inflate(piece.data(), piece.size());
            outcome.output.insert(outcome.output.end(), piece.begin(),
                                  piece.begin() + static_cast<std::ptrdiff_t>(got));
            if (inflater.Ended() || inflater.Failed() || (got == 0 && inflater.NeedsInput()))
                break;
        }
    }
    // Finish is called however the loop ended, because input that merely ran out shows up as a
    // failure only here.
    outcome.finished = inflater.Finish();
    EXPECT_EQ(inflater.Produced(), outcome.output.size());
    return outcome;
}

struct PieceCase {
    std::size_t inputPiece;
    std::size_t outputPiece;
};

class ZlibInflateStreamPiecesTest : public ::testing::TestWithParam<PieceCase> {};

// Whatever the pieces, the output is the data: output left over when the
// input ran dry still comes out before more input is asked for.
TEST_P(ZlibInflateStreamPiecesTest, GivesTheDataWhateverThePieces)
{
    const PieceCase& c = GetParam();
    ClearCodecFailure();
    const Outcome outcome = InflateInPieces(kStream, kData.size(), c.inputPiece, c.outputPiece);
    EXPECT_TRUE(outcome.finished) << LastCodecFailure().reason;
    EXPECT_EQ(outcome.output, kData);
}

// Input of 1 with output of 4096 starves the inflater, while 4096 with 1 makes it hold output
// back. Pieces of 1 << 20 exceed both the stream and its 20000 bytes of data, so one Supply covers
// everything.
INSTANTIATE_TEST_SUITE_P(Pieces, ZlibInflateStreamPiecesTest,
                         ::testing::Values(PieceCase{1, 1}, PieceCase{1, 4096}, PieceCase{7, 3},
                                           PieceCase{4096, 1}, PieceCase{4096, 4096}, PieceCase{1u << 20, 1u << 20}),
                         [](const auto& testInfo) {
                             // Test names may contain letters and digits but no punctuation, which
                             // gives names such as "in7out3".
                             return "in" + std::to_string(testInfo.param.inputPiece) + "out" +
                                    std::to_string(testInfo.param.outputPiece);
                         });

struct RefusalCase {
    const char* name;
    Bytes stream;
    std::uint64_t capacity;
    CodecStatus status;
};

class ZlibInflateStreamRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ZlibInflateStreamRefusalTest, FinishesFalseWithTheReason)
{
    const RefusalCase& c = GetParam();
    // The reason must not depend on whether the stream arrives byte by byte or in one piece.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{1} << 20}) {
        ClearCodecFailure();
        EXPECT_FALSE(InflateInPieces(c.stream, c.capacity, piece, piece).finished) << piece;
        EXPECT_EQ(LastCodecFailure().status, c.status) << LastCodecFailure().reason;
    }
}

Bytes Cut(const Bytes& bytes, std::size_t length)
{
    // `length` must not exceed the size of `bytes`, as the end iterator is computed from it
    // directly.
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

Bytes WithByte(Bytes bytes, std::size_t offset, std::uint8_t value)
{
    bytes[offset] = value;
    return bytes;
}

// The low four bits of the first header byte name the method and must be 8 for deflate, so 0x77 is
// refused. Flipping the lowest bit of the last byte always changes the checksum.
// "moreThanCapacity" is a good stream with room for one byte too few.
INSTANTIATE_TEST_SUITE_P(
    Streams, ZlibInflateStreamRefusalTest,
    ::testing::Values(RefusalCase{"noInput", {}, kData.size(), CodecStatus::Truncated},
                      RefusalCase{"cutShort", Cut(kStream, kStream.size() / 2), kData.size(), CodecStatus::Truncated},
                      RefusalCase{"checksumMissing", Cut(kStream, kStream.size() - 4), kData.size(),
                                  CodecStatus::Truncated},
                      RefusalCase{"moreThanCapacity", kStream, kData.size() - 1, CodecStatus::Corrupt},
                      RefusalCase{"badHeader", WithByte(kStream, 0, 0x77), kData.size(), CodecStatus::Corrupt},
                      RefusalCase{"badChecksum",
                                  WithByte(kStream, kStream.size() - 1, static_cast<std::uint8_t>(kStream.back() ^ 1)),
                                  kData.size(), CodecStatus::Corrupt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
