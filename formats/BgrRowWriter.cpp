/*
 * Checks and writes pixel rows for formats that store blue first. WriteBgrRows relies on the depth
 * and non-null pixels that CheckBgrWriterInput establishes, so callers run the check first.
 */
#include "formats/BgrRowWriter.h"

#include <cstring>
#include <string>
#include <vector>

#include "formats/AtomicFileWriter.h"
#include "formats/CodecStatus.h"
#include "formats/SwapRedBlue.h"

bool CheckBgrWriterInput(const char* formatName, std::uint32_t bitsPerPixel, const std::uint8_t* pixels)
{
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        SetCodecFailure(CodecStatus::Unsupported,
                        std::string(formatName) + " cannot store " + std::to_string(bitsPerPixel) + " bits per pixel");
        return false;
    }
    if (!pixels) {
        SetCodecFailure(CodecStatus::WriteFailed, "no pixels to write");
        return false;
    }
    return true;
}

bool WriteBgrRows(AtomicFileWriter& file, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                  const std::uint8_t* pixels, std::uint64_t stride)
{
    const std::size_t rowBytes = std::size_t{width} * (bitsPerPixel / 8);
    // `stride` must be at least rowBytes, or the copy below overruns the row. Only the first
    // rowBytes change, so the padding stays zero: 3 pixels of 24 bits fill 9 of 12 bytes.
    std::vector<std::uint8_t> row(stride, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(row.data(), pixels + rowBytes * y, rowBytes);
        SwapRedBlue(width, 1, bitsPerPixel, row.data());
        if (!file.Write(row.data(), row.size()))
            return false;
    }
    return true;
}
