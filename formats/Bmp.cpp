#include "formats/Bmp.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/AtomicFileWriter.h"
#include "formats/ByteOrder.h"
#include "formats/FileBytes.h"
#include "formats/ImageBounds.h"
#include "formats/SwapRedBlue.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
constexpr std::uint32_t kCompressionNone = 0;

// What the headers of a file say, checked far enough to decode safely.
struct BmpLayout {
    std::int32_t width = 0;
    std::int32_t rawHeight = 0;
    std::uint32_t height = 0;
    bool topDown = false;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t dataOffset = 0;
    const std::uint8_t* palette = nullptr; // B, G, R, reserved entries
    std::uint32_t paletteSize = 0;
    std::uint32_t outputBitsPerPixel = 0;
};

std::uint32_t RowStride(std::uint32_t width, std::uint32_t bitCount)
{
    return static_cast<std::uint32_t>(((std::uint64_t{width} * bitCount + 31) / 32) * 4);
}

bool IsGreyRamp(const std::uint8_t* palette, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = palette + 4 * i;
        if (entry[0] != i || entry[1] != i || entry[2] != i)
            return false;
    }
    return true;
}

// Reads the headers (and locates the colour table) of `size` bytes; the
// pixel data need not be present. Records the reason on failure.
bool ParseHeaders(const std::uint8_t* bytes, std::size_t size, BmpLayout& layout)
{
    if (size < kHeadersSize) {
        SetCodecFailure(CodecStatus::Truncated, "BMP header is truncated");
        return false;
    }
    const std::uint32_t infoSize = ReadLE32(bytes + 14);
    if (infoSize < kInfoHeaderSize) {
        SetCodecFailure(CodecStatus::Unsupported, "unsupported BMP header size " + std::to_string(infoSize));
        return false;
    }
    layout.dataOffset = ReadLE32(bytes + 10);
    layout.width = static_cast<std::int32_t>(ReadLE32(bytes + 18));
    layout.rawHeight = static_cast<std::int32_t>(ReadLE32(bytes + 22));
    layout.bitCount = ReadLE16(bytes + 28);
    layout.compression = ReadLE32(bytes + 30);
    layout.topDown = layout.rawHeight < 0;
    layout.height = layout.topDown ? 0u - static_cast<std::uint32_t>(layout.rawHeight)
                                   : static_cast<std::uint32_t>(layout.rawHeight);

    if (layout.compression != kCompressionNone) {
        SetCodecFailure(CodecStatus::Unsupported, "unsupported BMP compression " + std::to_string(layout.compression));
        return false;
    }
    switch (layout.bitCount) {
    case 8: {
        // The colour table follows the info header; its size is "colours used",
        // 0 meaning the full 256, bounded by where the pixel data starts.
        const std::uint64_t tableStart = kFileHeaderSize + std::uint64_t{infoSize};
        const std::uint32_t declared = ReadLE32(bytes + 46);
        std::uint64_t entries = declared == 0 || declared > 256 ? 256 : declared;
        const std::uint64_t tableEnd = std::min<std::uint64_t>(layout.dataOffset, size);
        entries = tableEnd > tableStart ? std::min(entries, (tableEnd - tableStart) / 4) : 0;
        layout.palette = entries ? bytes + tableStart : nullptr;
        layout.paletteSize = static_cast<std::uint32_t>(entries);
        const bool grey = entries == 0 || IsGreyRamp(layout.palette, layout.paletteSize);
        layout.outputBitsPerPixel = grey ? 8 : 24;
        break;
    }
    case 24:
    case 32: layout.outputBitsPerPixel = layout.bitCount; break;
    default:
        SetCodecFailure(CodecStatus::Unsupported, "unsupported BMP bit depth " + std::to_string(layout.bitCount));
        return false;
    }
    return CheckImageSize(layout.width, layout.topDown ? -std::int64_t{layout.rawHeight} : layout.rawHeight);
}

void ExpandPaletteRow(const std::uint8_t* indices, std::uint32_t width, const BmpLayout& layout, std::uint8_t* out,
                      bool& badIndex)
{
    if (layout.outputBitsPerPixel == 8) {
        std::memcpy(out, indices, width);
        return;
    }
    for (std::uint32_t x = 0; x < width; ++x, out += 3) {
        const std::uint32_t index = indices[x];
        if (index >= layout.paletteSize) {
            badIndex = true;
            return;
        }
        const std::uint8_t* entry = layout.palette + 4 * index;
        out[0] = entry[2];
        out[1] = entry[1];
        out[2] = entry[0];
    }
}

// 1: headers valid; 0: headers read but refused; negative: unreadable.
int ProbeHeaders(const std::string& path, BmpLayout& layout)
{
    // Headers, the largest info header and a full colour table fit in here.
    std::array<std::uint8_t, 2048> head{};
    const long got = ReadFileHead(path, head.data(), head.size());
    if (got < 0)
        return -1;
    if (static_cast<std::size_t>(got) < kHeadersSize)
        return -2;
    return ParseHeaders(head.data(), static_cast<std::size_t>(got), layout) ? 1 : 0;
}

} // namespace

LoadedImage DecodeBMP(const std::uint8_t* bytes, std::size_t size)
{
    BmpLayout layout;
    if (!ParseHeaders(bytes, size, layout))
        return {};

    const std::uint32_t width = static_cast<std::uint32_t>(layout.width);
    const std::uint32_t stride = RowStride(width, layout.bitCount);
    const std::uint32_t rowBytes = width * (layout.bitCount / 8);
    const std::uint64_t needed =
        std::uint64_t{layout.dataOffset} + std::uint64_t{stride} * (layout.height - 1) + rowBytes;
    if (needed > size)
        return RefuseImage(CodecStatus::Truncated);

    const std::uint32_t outBytesPerPixel = layout.outputBitsPerPixel / 8;
    auto pixels = AllocatePixels(width, layout.height, outBytesPerPixel);
    const std::size_t outRowBytes = std::size_t{width} * outBytesPerPixel;
    bool badIndex = false;
    for (std::uint32_t row = 0; row < layout.height && !badIndex; ++row) {
        const std::uint8_t* in = bytes + layout.dataOffset + std::uint64_t{stride} * row;
        const std::uint32_t target = layout.topDown ? layout.height - 1 - row : row;
        std::uint8_t* out = pixels.get() + outRowBytes * target;
        if (layout.bitCount == 8)
            ExpandPaletteRow(in, width, layout, out, badIndex);
        else
            std::memcpy(out, in, rowBytes);
    }
    if (badIndex)
        return RefuseImage(CodecStatus::Corrupt, "BMP colour index beyond the colour table");
    SwapRedBlue(width, layout.height, layout.bitCount, pixels.get());
    return {std::move(pixels), width, layout.height, layout.outputBitsPerPixel};
}

LoadedImage LoadBMP(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes))
        return {};
    return DecodeBMP(bytes.data(), bytes.size());
}

int GetBMPWidth(const std::string& path)
{
    BmpLayout layout;
    return ProbeHeaders(path, layout) < 0 ? -1 : layout.width;
}

int GetBMPHeight(const std::string& path)
{
    BmpLayout layout;
    return ProbeHeaders(path, layout) < 0 ? -1 : static_cast<int>(layout.height);
}

int GetBMPBitsPerPixel(const std::string& path)
{
    BmpLayout layout;
    const int parsed = ProbeHeaders(path, layout);
    if (parsed < 0)
        return -1;
    return parsed == 1 ? static_cast<int>(layout.outputBitsPerPixel) : layout.bitCount;
}

bool SaveBMP(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
             const std::uint8_t* pixels)
{
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) {
        SetCodecFailure(CodecStatus::Unsupported, "BMP cannot store " + std::to_string(bitsPerPixel) + " bits per pixel");
        return false;
    }
    if (!pixels) {
        SetCodecFailure(CodecStatus::WriteFailed, "no pixels to write");
        return false;
    }
    const std::uint32_t bytesPerPixel = bitsPerPixel / 8;
    const std::uint64_t stride = RowStride(width, bitsPerPixel);
    const std::uint64_t imageSize = stride * height;
    const std::uint32_t tableSize = bitsPerPixel == 8 ? 1024 : 0;
    const std::uint64_t fileSize = kHeadersSize + tableSize + imageSize;
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu || fileSize > 0xFFFFFFFFu) {
        SetCodecFailure(CodecStatus::TooLarge, "image too large for BMP");
        return false;
    }

    std::array<std::uint8_t, kHeadersSize> header{};
    header[0] = 'B';
    header[1] = 'M';
    WriteLE32(&header[2], static_cast<std::uint32_t>(fileSize));
    WriteLE32(&header[10], static_cast<std::uint32_t>(kHeadersSize + tableSize));
    WriteLE32(&header[14], kInfoHeaderSize);
    WriteLE32(&header[18], width);
    WriteLE32(&header[22], height);
    WriteLE16(&header[26], 1);
    WriteLE16(&header[28], static_cast<std::uint16_t>(bitsPerPixel));
    WriteLE32(&header[30], kCompressionNone);
    WriteLE32(&header[34], static_cast<std::uint32_t>(imageSize));
    WriteLE32(&header[38], 2835);
    WriteLE32(&header[42], 2835);
    WriteLE32(&header[46], bitsPerPixel == 8 ? 256 : 0);
    WriteLE32(&header[50], bitsPerPixel == 8 ? 256 : 0);

    AtomicFileWriter file(path);
    if (!file.IsOpen() || !file.Write(header.data(), header.size()))
        return false;
    if (bitsPerPixel == 8) {
        std::array<std::uint8_t, 1024> table{};
        for (std::uint32_t i = 0; i < 256; ++i)
            table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<std::uint8_t>(i);
        if (!file.Write(table.data(), table.size()))
            return false;
    }
    // Rows are converted to B, G, R (, A) in a scratch row: the caller's
    // buffer is never changed.
    std::vector<std::uint8_t> row(stride, 0);
    const std::size_t rowBytes = std::size_t{width} * bytesPerPixel;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(row.data(), pixels + rowBytes * y, rowBytes);
        SwapRedBlue(width, 1, bitsPerPixel, row.data());
        if (!file.Write(row.data(), row.size()))
            return false;
    }
    return file.Commit();
}
