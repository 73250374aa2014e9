#include "formats/ZlibBuffer.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>

#include <libdeflate.h>
#include <zlib.h>

#include "formats/CodecStatus.h"
#include "formats/ZlibInflateStream.h"

namespace {

// zlib counts in 32-bit units: larger buffers are handed over in slices.
constexpr std::size_t kMaxSlice = UINT_MAX;

// Tops up whichever side of the stream has run dry from what is left of its
// buffer. `inputLeft` and `outputLeft` count bytes not yet handed to zlib.
void FeedStream(z_stream& stream, std::size_t& inputLeft, std::size_t& outputLeft)
{
    if (stream.avail_in == 0 && inputLeft > 0) {
        stream.avail_in = static_cast<uInt>(std::min(inputLeft, kMaxSlice));
        inputLeft -= stream.avail_in;
    }
    if (stream.avail_out == 0 && outputLeft > 0) {
        stream.avail_out = static_cast<uInt>(std::min(outputLeft, kMaxSlice));
        outputLeft -= stream.avail_out;
    }
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// zlib's inflate, the slower way, run only when libdeflate refused the
// stream: it tells a stream cut short from a damaged one.
std::size_t InflateBufferWithZlib(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* destination,
                                  std::size_t capacity)
{
    ZlibInflateStream stream(capacity);
    std::size_t taken = 0;
    std::size_t produced = 0;
    for (;;) {
        if (stream.NeedsInput() && taken < sourceLength) {
            const std::size_t slice = std::min(sourceLength - taken, kMaxSlice);
            stream.Supply(source + taken, slice);
            taken += slice;
        }
        const std::size_t got = stream.Inflate(destination + produced, capacity - produced);
        produced += got;
        if (stream.Ended() || stream.Failed() || (got == 0 && stream.NeedsInput() && taken == sourceLength))
            break;
    }
    return stream.Finish() ? produced : 0;
}

} // namespace

std::size_t InflateBuffer(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* destination,
                          std::size_t capacity)
{
    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor)
        throw std::bad_alloc();
    std::size_t consumed = 0;
    std::size_t produced = 0;
    if (libdeflate_zlib_decompress_ex(decompressor.get(), source, sourceLength, destination, capacity, &consumed,
                                      &produced) == LIBDEFLATE_SUCCESS)
        return produced;
    return InflateBufferWithZlib(source, sourceLength, destination, capacity);
}

std::size_t DeflateBuffer(std::uint8_t* destination, std::size_t capacity, const std::uint8_t* source,
                          std::size_t sourceLength, int level)
{
    z_stream stream{};
    if (const int result = deflateInit(&stream, level); result != Z_OK) {
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        SetCodecFailure(CodecStatus::WriteFailed, "cannot start zlib deflate: " + ZlibMessage(stream, result));
        return 0;
    }
    stream.next_in = const_cast<Bytef*>(source);
    stream.next_out = destination;
    std::size_t inputLeft = sourceLength;
    std::size_t outputLeft = capacity;
    int result = Z_OK;
    while (result == Z_OK) {
        FeedStream(stream, inputLeft, outputLeft);
        result = deflate(&stream, inputLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    const std::size_t produced = stream.total_out;
    deflateEnd(&stream);
    if (result == Z_STREAM_END)
        return produced;
    SetCodecFailure(CodecStatus::WriteFailed, "compressed data does not fit its buffer");
    return 0;
}

std::size_t DeflateBufferBound(std::size_t sourceLength) { return compressBound(sourceLength); }
