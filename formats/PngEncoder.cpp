#include "formats/PngEncoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/AtomicFileWriter.h"
#include "formats/ByteOrder.h"
#include "formats/CodecStatus.h"
#include "formats/Crc32.h"
#include "formats/PngFormat.h"
#include "formats/ZlibBuffer.h"

namespace {

// libdeflate's middle level. On 12 MP photos, with the filters chosen row by
// row, its files are 5-7% smaller than zlib's level 9 with Paeth alone (at
// most 1% larger on smooth upscaled ones) for a tenth of the time or less;
// level 8 saves under 0.5% more for twice the time.
constexpr int kCompressionLevel = 6;

enum PNGFilterType : std::uint8_t {
    kFilterNone = 0,
    kFilterSub = 1,
    kFilterUp = 2,
    kFilterAverage = 3,
    kFilterPaeth = 4,
};

// The residual of each byte of `row` against `predict(a, b, c)` (left, upper
// and upper-left neighbours, 0 beyond the left edge) into `out`. Returns the
// sum of the residuals' magnitudes read as signed bytes: libpng's measure of
// how well a filter will compress.
template <typename Predictor>
std::uint64_t FilterRowWith(const std::uint8_t* row, const std::uint8_t* above, std::size_t rowBytes,
                            std::uint32_t bytesPerPixel, std::uint8_t* out, Predictor predict)
{
    std::uint64_t sum = 0;
    const auto take = [&](std::size_t i, int a, int c) {
        const auto residual = static_cast<std::uint8_t>(row[i] - predict(a, above[i], c));
        out[i] = residual;
        sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(residual))));
    };
    // The first pixel apart, so the main loop has no edge test.
    const std::size_t first = std::min<std::size_t>(bytesPerPixel, rowBytes);
    for (std::size_t i = 0; i < first; ++i)
        take(i, 0, 0);
    for (std::size_t i = first; i < rowBytes; ++i)
        take(i, row[i - bytesPerPixel], above[i - bytesPerPixel]);
    return sum;
}

std::uint64_t FilterRow(std::uint8_t type, const std::uint8_t* row, const std::uint8_t* above, std::size_t rowBytes,
                        std::uint32_t bytesPerPixel, std::uint8_t* out)
{
    switch (type) {
    case kFilterSub:
        return FilterRowWith(row, above, rowBytes, bytesPerPixel, out, [](int a, int, int) { return a; });
    case kFilterUp:
        return FilterRowWith(row, above, rowBytes, bytesPerPixel, out, [](int, int b, int) { return b; });
    case kFilterAverage:
        return FilterRowWith(row, above, rowBytes, bytesPerPixel, out, [](int a, int b, int) { return (a + b) / 2; });
    case kFilterPaeth:
        return FilterRowWith(row, above, rowBytes, bytesPerPixel, out, PaethPredictor);
    default: // None
        break;
    }
    return FilterRowWith(row, above, rowBytes, bytesPerPixel, out, [](int, int, int) { return 0; });
}

bool ColourTypeForDepth(std::uint32_t bitsPerPixel, std::uint8_t& colourType)
{
    switch (bitsPerPixel) {
    case 8: colourType = kPNGGrey; return true;
    case 16: colourType = kPNGGreyAlpha; return true;
    case 24: colourType = kPNGRGB; return true;
    case 32: colourType = kPNGRGBA; return true;
    }
    return false;
}

// Writes one chunk: length, type, data and the CRC of type and data.
bool WriteChunk(AtomicFileWriter& file, const char* type, const std::uint8_t* data, std::uint32_t length)
{
    static const Crc32 crc;
    std::array<std::uint8_t, kPNGChunkHeadSize> head{};
    WriteBE32(head.data(), length);
    std::memcpy(head.data() + 4, type, 4);
    std::array<std::uint8_t, kPNGChunkCrcSize> tail{};
    WriteBE32(tail.data(), crc.Update(crc.Update(0, head.data() + 4, 4), data, length));
    return file.Write(head.data(), head.size()) && (length == 0 || file.Write(data, length)) &&
           file.Write(tail.data(), tail.size());
}

bool IsTextKeyword(const std::string& keyword)
{
    constexpr std::size_t kMaxKeywordBytes = 79;
    return !keyword.empty() && keyword.size() <= kMaxKeywordBytes && keyword.find('\0') == std::string::npos;
}

} // namespace

std::unique_ptr<std::uint8_t[]> FilterPNGRows(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel,
                                              const std::uint8_t* pixels)
{
    const std::size_t rowBytes = std::size_t{width} * bytesPerPixel;
    std::unique_ptr<std::uint8_t[]> filtered(new std::uint8_t[(rowBytes + 1) * height]);
    // The row above the top one is all zeros, as the format defines it.
    const std::vector<std::uint8_t> zeroRow(rowBytes, 0);
    std::vector<std::uint8_t> candidate(rowBytes);
    for (std::uint32_t y = 0; y < height; ++y) {
        // PNG rows run from the top of the picture, the buffer's from the bottom.
        const std::uint8_t* row = pixels + rowBytes * (height - 1 - y);
        const std::uint8_t* above = y > 0 ? row + rowBytes : zeroRow.data();
        std::uint8_t* out = filtered.get() + (rowBytes + 1) * y;
        std::uint64_t bestSum = UINT64_MAX;
        for (std::uint8_t type = kFilterNone; type <= kFilterPaeth; ++type) {
            const std::uint64_t sum = FilterRow(type, row, above, rowBytes, bytesPerPixel, candidate.data());
            if (sum < bestSum) {
                bestSum = sum;
                out[0] = type;
                std::memcpy(out + 1, candidate.data(), rowBytes);
            }
        }
    }
    return filtered;
}

bool SavePNG(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
             const std::uint8_t* pixels)
{
    AtomicFileWriter file(path);
    return WritePNG(file, width, height, bitsPerPixel, pixels, {}) && file.Commit();
}

bool WritePNG(AtomicFileWriter& file, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
              const std::uint8_t* pixels, std::span<const PNGTextEntry> text)
{
    std::uint8_t colourType = 0;
    if (!ColourTypeForDepth(bitsPerPixel, colourType)) {
        SetCodecFailure(CodecStatus::Unsupported, "PNG cannot store " + std::to_string(bitsPerPixel) + " bits per pixel");
        return false;
    }
    if (!pixels) {
        SetCodecFailure(CodecStatus::WriteFailed, "no pixels to write");
        return false;
    }
    for (const PNGTextEntry& entry : text)
        if (!IsTextKeyword(entry.keyword) || entry.text.size() > kPNGMaxChunkLength - 80) {
            SetCodecFailure(CodecStatus::Unsupported, "PNG cannot store the text of '" + entry.keyword + "'");
            return false;
        }
    if (width == 0 || height == 0 || width > kPNGMaxChunkLength || height > kPNGMaxChunkLength) {
        SetCodecFailure(CodecStatus::Unsupported,
                        "PNG cannot store a " + std::to_string(width) + " x " + std::to_string(height) + " image");
        return false;
    }

    const std::uint32_t bytesPerPixel = bitsPerPixel / 8;
    const std::size_t filteredSize = (std::size_t{width} * bytesPerPixel + 1) * height;
    std::unique_ptr<std::uint8_t[]> filtered = FilterPNGRows(width, height, bytesPerPixel, pixels);
    // Sized by zlib's bound, so even data deflate cannot shrink fits.
    const std::size_t capacity = DeflateBufferBound(filteredSize);
    std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[capacity]);
    const std::size_t streamLength =
        DeflateBuffer(stream.get(), capacity, filtered.get(), filteredSize, kCompressionLevel);
    filtered.reset();
    if (streamLength == 0)
        return false;
    if (streamLength > kPNGMaxChunkLength) {
        SetCodecFailure(CodecStatus::TooLarge, "image too large for one PNG chunk");
        return false;
    }

    std::array<std::uint8_t, kPNGHeaderDataSize> header{};
    WriteBE32(header.data(), width);
    WriteBE32(header.data() + 4, height);
    header[8] = 8; // bit depth; compression, filter and interlace methods stay 0
    header[9] = colourType;

    if (!file.IsOpen() || !file.Write(kPNGSignature.data(), kPNGSignature.size()) ||
        !WriteChunk(file, "IHDR", header.data(), static_cast<std::uint32_t>(header.size())))
        return false;
    for (const PNGTextEntry& entry : text) {
        // The keyword, a NUL, then the text without a terminator.
        std::string data = entry.keyword;
        data.push_back('\0');
        data += entry.text;
        if (!WriteChunk(file, "tEXt", reinterpret_cast<const std::uint8_t*>(data.data()),
                        static_cast<std::uint32_t>(data.size())))
            return false;
    }
    return WriteChunk(file, "IDAT", stream.get(), static_cast<std::uint32_t>(streamLength)) &&
           WriteChunk(file, "IEND", nullptr, 0);
}
