#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct z_stream_s;

// zlib's own words for a failed call on `stream`, or its result code.
std::string ZlibMessage(const z_stream_s& stream, int result);

// One zlib stream (zlib format) inflated piece by piece: the compressed bytes
// are handed over as they are read and the output is taken a stretch at a
// time, so neither side is ever held whole. Failures record a reason in the
// codec status: damaged data and more output than `capacity` (Corrupt), a
// stream cut short (Truncated). Running out of memory throws std::bad_alloc.
class ZlibInflateStream {
public:
    // A stream that may inflate to at most `capacity` bytes.
    explicit ZlibInflateStream(std::uint64_t capacity);
    ~ZlibInflateStream();
    ZlibInflateStream(const ZlibInflateStream&) = delete;
    ZlibInflateStream& operator=(const ZlibInflateStream&) = delete;

    // Hands over the next compressed bytes (at most UINT_MAX); they must stay
    // where they are until NeedsInput() says they were all taken.
    void Supply(const std::uint8_t* input, std::size_t size);
    bool NeedsInput() const;

    // Inflates what was supplied into `output`, at most `size` bytes, and
    // returns the bytes written: fewer when the input runs dry, the stream
    // ends or fails. Once `capacity` bytes came out, it only looks for the
    // stream's end, failing when the stream holds more.
    std::size_t Inflate(std::uint8_t* output, std::size_t size);

    bool Ended() const { return state_ == State::Ended; }
    bool Failed() const { return state_ == State::Failed; }
    // The bytes Inflate gave out.
    std::uint64_t Produced() const { return produced_; }

    // Call once all input was supplied: true when the stream ended properly;
    // otherwise false, with Truncated recorded unless a failure already was.
    bool Finish();

private:
    enum class State { Running, Ended, Failed };

    // Runs zlib's inflate over `output` and takes in its result; returns the
    // bytes written.
    std::size_t Run(std::uint8_t* output, std::size_t size);

    std::unique_ptr<z_stream_s> stream_;
    std::uint64_t capacity_;
    std::uint64_t produced_ = 0;
    State state_ = State::Running;
};
