/*
 * Wraps zlib's inflate in a small state machine that starts Running and moves to Ended or Failed,
 * after which Inflate yields nothing more. Callers alternate Supply, when NeedsInput says so, with
 * Inflate, then ask Finish for the verdict. Each inflate call goes through Run, which alone turns
 * zlib's result codes into states.
 */
#include "formats/ZlibInflateStream.h"

#include <algorithm>
#include <climits>
#include <new>
#include <string>

#include <zlib.h>

#include "formats/CodecStatus.h"

std::string ZlibMessage(const z_stream& stream, int result)
{
    return stream.msg ? stream.msg : "zlib error " + std::to_string(result);
}

ZlibInflateStream::ZlibInflateStream(std::uint64_t capacity) : stream_(new z_stream{}), capacity_(capacity)
{
    if (const int result = inflateInit(stream_.get()); result != Z_OK) {
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        SetCodecFailure(CodecStatus::Corrupt, "cannot start zlib inflate: " + ZlibMessage(*stream_, result));
        state_ = State::Failed;
        // Dropped only after its message was read; the null pointer then keeps the destructor,
        // Supply and NeedsInput away from a stream that never started.
        stream_.reset();
    }
}

ZlibInflateStream::~ZlibInflateStream()
{
    if (stream_)
        inflateEnd(stream_.get());
}

void ZlibInflateStream::Supply(const std::uint8_t* input, std::size_t size)
{
    if (!stream_)
        return;
    // Replaces any input still pending, so call it only when NeedsInput() is true. The cast is for
    // zlib's non-const field; inflate does not write there.
    stream_->next_in = const_cast<Bytef*>(input);
    stream_->avail_in = static_cast<uInt>(size);
}

bool ZlibInflateStream::NeedsInput() const { return !stream_ || stream_->avail_in == 0; }

std::size_t ZlibInflateStream::Inflate(std::uint8_t* output, std::size_t size)
{
    if (state_ != State::Running)
        return 0;
    const std::uint64_t room = capacity_ - produced_;
    if (room > 0) {
        // zlib's counter is 32 bits wide, so a larger `size` is filled over several calls.
        const auto slice = static_cast<std::size_t>(std::min<std::uint64_t>({size, room, UINT_MAX}));
        const std::size_t written = Run(output, slice);
        produced_ += written;
        return written;
    }
    // The output is complete: one spare byte tells whether the stream goes on.
    std::uint8_t spare = 0;
    // With a capacity of 100 and a stream of 101 bytes, the last byte lands in `spare` and fails
    // the stream; a stream of exactly 100 writes nothing here and can reach its end.
    if (Run(&spare, 1) > 0) {
        SetCodecFailure(CodecStatus::Corrupt, "compressed data holds more than expected");
        state_ = State::Failed;
    }
    return 0;
}

std::size_t ZlibInflateStream::Run(std::uint8_t* output, std::size_t size)
{
    stream_->next_out = output;
    stream_->avail_out = static_cast<uInt>(size);
    const int result = inflate(stream_.get(), Z_NO_FLUSH);
    // Taken before the result is judged, so bytes written ahead of damage still count.
    const std::size_t written = size - stream_->avail_out;
    switch (result) {
    case Z_OK:
    case Z_BUF_ERROR: break; // no progress: input or output ran out
    case Z_STREAM_END: state_ = State::Ended; break;
    case Z_MEM_ERROR: throw std::bad_alloc();
    // A stream that asks for a preset dictionary ends up here too.
    default:
        SetCodecFailure(CodecStatus::Corrupt, "compressed data is damaged: " + ZlibMessage(*stream_, result));
        state_ = State::Failed;
        break;
    }
    return written;
}

bool ZlibInflateStream::Finish()
{
    if (state_ == State::Running) {
        SetCodecFailure(CodecStatus::Truncated, "compressed data ends before the end of its stream");
        state_ = State::Failed;
    }
    return state_ == State::Ended;
}
