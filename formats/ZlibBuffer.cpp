#include "formats/ZlibBuffer.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>

#include <libdeflate.h>
#include <zlib.h>

#include "formats/CodecStatus.h"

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

std::string ZlibMessage(const z_stream& stream, int result)
{
    return stream.msg ? stream.msg : "zlib error " + std::to_string(result);
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// zlib's inflate, the slower way, run only when libdeflate refused the
// stream: it tells a stream cut short from a damaged one.
std::size_t InflateBufferWithZlib(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* destination,
                                  std::size_t capacity)
{
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(source);
    stream.next_out = destination;
    if (const int result = inflateInit(&stream); result != Z_OK) {
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        SetCodecFailure(CodecStatus::Corrupt, "cannot start zlib inflate: " + ZlibMessage(stream, result));
        return 0;
    }
    std::size_t inputLeft = sourceLength;
    std::size_t outputLeft = capacity;
    int result = Z_OK;
    while (result == Z_OK) {
        FeedStream(stream, inputLeft, outputLeft);
        result = inflate(&stream, Z_NO_FLUSH);
    }
    const std::size_t produced = stream.total_out;
    // No progress was possible: the input ran out before the stream's end,
    // or the output is full. One spare byte tells whether the stream goes on.
    bool holdsMore = false;
    if (result == Z_BUF_ERROR && stream.avail_out == 0 && outputLeft == 0) {
        std::uint8_t spare = 0;
        stream.next_out = &spare;
        stream.avail_out = 1;
        inflate(&stream, Z_NO_FLUSH);
        holdsMore = stream.avail_out == 0;
    }
    const std::string message = ZlibMessage(stream, result);
    inflateEnd(&stream);

    switch (result) {
    case Z_STREAM_END: return produced;
    case Z_MEM_ERROR: throw std::bad_alloc();
    case Z_BUF_ERROR:
        if (holdsMore)
            SetCodecFailure(CodecStatus::Corrupt, "compressed data holds more than expected");
        else
            SetCodecFailure(CodecStatus::Truncated, "compressed data ends before the end of its stream");
        return 0;
    default: SetCodecFailure(CodecStatus::Corrupt, "compressed data is damaged: " + message); return 0;
    }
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
