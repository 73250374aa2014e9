#pragma once

#include <cstdint>

class AtomicFileWriter;

// For writers of 8-bit grey, 24-bit and 32-bit rows: true when the depth is
// one of those and there are pixels; otherwise records Unsupported (naming
// `formatName`) or WriteFailed and returns false.
bool CheckBgrWriterInput(const char* formatName, std::uint32_t bitsPerPixel, const std::uint8_t* pixels);

// Writes `height` rows of a CImage-layout buffer in buffer order (bottom row
// first), each turned into B, G, R (, A) for 24 and 32 bits per pixel and
// padded with zero bytes up to `stride`. The rows are converted in a scratch
// row, so the caller's buffer is only read. False when a write failed.
bool WriteBgrRows(AtomicFileWriter& file, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                  const std::uint8_t* pixels, std::uint64_t stride);
