/*
 * Converts whole buffers to and from zlib streams, with libdeflate doing the work in both
 * directions. When it refuses a stream, inflating starts over from the first byte with
 * ZlibInflateStream, whose result is final and whose failure reason is the one recorded.
 * Compressor and decompressor are allocated for each call, so calls share none of them.
 */
#include "formats/ZlibBuffer.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>

#include <libdeflate.h>

#include "formats/CodecStatus.h"
#include "formats/ZlibInflateStream.h"

namespace {

// zlib counts in 32-bit units: larger buffers are handed over in slices.
constexpr std::size_t kMaxSlice = UINT_MAX;

constexpr int kMaxDeflateLevel = 12;

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

struct DecompressorFree {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// zlib's inflate, the slower way, run only when libdeflate refused the
// stream: it tells a stream cut short from a damaged one.
std::size_t InflateBufferWithZlib(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* destination,
                                  std::size_t capacity)
{
    // The stream's limit equals the buffer's size, so once the buffer is full, further calls only
    // look for the stream's end and write nothing to `destination`.
    ZlibInflateStream stream(capacity);
    std::size_t taken = 0;
    std::size_t produced = 0;
    for (;;) {
        if (stream.NeedsInput() && taken < sourceLength) {
            // For example, 5,000,000,000 bytes go over as 4,294,967,295 and then 705,032,705.
            const std::size_t slice = std::min(sourceLength - taken, kMaxSlice);
            stream.Supply(source + taken, slice);
            taken += slice;
        }
        const std::size_t got = stream.Inflate(destination + produced, capacity - produced);
        produced += got;
        // Used-up input alone does not end the loop: zlib may still hold output that did not fit
        // the last call, so it goes on until a call also yields nothing.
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
    // Passing `produced` lets libdeflate accept a stream shorter than `capacity`; with null there
    // it would demand an exact fill.
    if (libdeflate_zlib_decompress_ex(decompressor.get(), source, sourceLength, destination, capacity, &consumed,
                                      &produced) == LIBDEFLATE_SUCCESS)
        return produced;
    return InflateBufferWithZlib(source, sourceLength, destination, capacity);
}

std::size_t DeflateBuffer(std::uint8_t* destination, std::size_t capacity, const std::uint8_t* source,
                          std::size_t sourceLength, int level)
{
    // Checked before allocating, because libdeflate also answers a bad level with null, which
    // would pass for a lack of memory below.
    if (level < 0 || level > kMaxDeflateLevel) {
        SetCodecFailure(CodecStatus::WriteFailed, "no deflate level " + std::to_string(level));
        return 0;
    }
    const std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(level));
    if (!compressor)
        throw std::bad_alloc();
    const std::size_t produced =
        libdeflate_zlib_compress(compressor.get(), source, sourceLength, destination, capacity);
    // Even empty input gives a stream with header and checksum, so 0 can only mean that it did not
    // fit.
    if (produced == 0)
        SetCodecFailure(CodecStatus::WriteFailed, "compressed data does not fit its buffer");
    return produced;
}

std::size_t DeflateBufferBound(std::size_t sourceLength)
{
    // Without a compressor libdeflate answers the bound of every level.
    return libdeflate_zlib_compress_bound(nullptr, sourceLength);
}
