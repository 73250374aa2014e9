#pragma once

#include <cstddef>
#include <cstdint>

// One-shot zlib streams between whole buffers (zlib format, not raw deflate
// or gzip). Failures record a reason in the codec status and return 0;
// running out of memory throws std::bad_alloc.

// Inflates `source` into `destination` with libdeflate, several times faster
// than zlib (whose inflate only finds out why a refused stream fails).
// Returns the bytes produced when the stream ends properly, else 0: damaged
// data (Corrupt), a stream cut short (Truncated), or one with more output
// than `capacity` (Corrupt). A proper stream shorter than `capacity` returns
// its length: the caller decides whether that is enough.
std::size_t InflateBuffer(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* destination,
                          std::size_t capacity);

// Deflates `source` with libdeflate at `level` (0-12: 0 stores, 6 is the
// middle, 10-12 search hardest) into `destination`. Returns the stream's
// length, or 0 when it does not fit in `capacity` or the level is invalid
// (WriteFailed). A capacity of DeflateBufferBound(sourceLength) always fits.
std::size_t DeflateBuffer(std::uint8_t* destination, std::size_t capacity, const std::uint8_t* source,
                          std::size_t sourceLength, int level);

// The largest stream DeflateBuffer can produce from `sourceLength` bytes,
// at any level, including incompressible data.
std::size_t DeflateBufferBound(std::size_t sourceLength);
