#include "formats/Bmp.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "formats/AtomicFileWriter.h"
#include "formats/BgrRowWriter.h"
#include "formats/BitFieldChannel.h"
#include "formats/BlockSource.h"
#include "formats/BmpRunLength.h"
#include "formats/ByteOrder.h"
#include "formats/ColourTable.h"
#include "formats/FileBytes.h"
#include "formats/ImageBounds.h"
#include "formats/WholeImageSink.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12; // OS/2 1.x: 16-bit sizes, 3-byte colour table entries
constexpr std::uint32_t kInfoHeaderSize = 40;
// The smallest info header that carries an alpha mask (V3 with alpha; V4 and V5 too).
constexpr std::uint32_t kAlphaMaskHeaderSize = 56;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// Bit-field masks sit here: inside a large info header, or right after a 40-byte one.
constexpr std::size_t kMasksOffset = kHeadersSize;

constexpr std::uint32_t kCompressionNone = 0;
constexpr std::uint32_t kCompressionRle8 = 1;
constexpr std::uint32_t kCompressionRle4 = 2;
constexpr std::uint32_t kCompressionBitFields = 3;
constexpr std::uint32_t kCompressionAlphaBitFields = 6;

// What the headers of a file say, checked far enough to decode safely.
struct BmpLayout {
    std::int32_t width = 0;
    std::uint32_t height = 0; // number of rows, whichever order they are stored in
    bool topDown = false;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t dataOffset = 0;
    ColourTable palette;                     // 1, 4 and 8 bits per pixel
    BitFieldChannel red, green, blue, alpha; // 16 and 32 bits per pixel
    std::uint32_t outputBitsPerPixel = 0;
    bool fieldsRead = false; // size and depth fields were present, even if refused
};

std::uint32_t RowStride(std::uint32_t width, std::uint32_t bitCount)
{
    return static_cast<std::uint32_t>(((std::uint64_t{width} * bitCount + 31) / 32) * 4);
}

bool IsRunLength(std::uint32_t compression)
{
    return compression == kCompressionRle8 || compression == kCompressionRle4;
}

// Which bit counts each compression allows.
bool CheckCoding(const BmpLayout& layout)
{
    bool fits = false;
    switch (layout.compression) {
    case kCompressionNone:
        fits = layout.bitCount == 1 || layout.bitCount == 4 || layout.bitCount == 8 || layout.bitCount == 16 ||
               layout.bitCount == 24 || layout.bitCount == 32;
        break;
    case kCompressionRle8: fits = layout.bitCount == 8; break;
    case kCompressionRle4: fits = layout.bitCount == 4; break;
    case kCompressionBitFields:
    case kCompressionAlphaBitFields: fits = layout.bitCount == 16 || layout.bitCount == 32; break;
    default:
        return RefuseCall(CodecStatus::Unsupported,
                          "unsupported BMP compression " + std::to_string(layout.compression));
    }
    if (!fits)
        return RefuseCall(CodecStatus::Unsupported, "unsupported BMP bit depth " + std::to_string(layout.bitCount) +
                                                        " with compression " + std::to_string(layout.compression));
    return true;
}

// The colour table follows the info header. Its size is "colours used" (0
// meaning all 2^bitCount), bounded by where the pixel data starts. An 8-bit
// file without one is read as grey levels.
void ReadPalette(const std::uint8_t* bytes, std::size_t size, std::uint32_t infoSize, BmpLayout& layout)
{
    const bool core = infoSize == kCoreHeaderSize;
    const std::uint64_t entryBytes = core ? 3 : 4;
    const std::uint64_t tableStart = kFileHeaderSize + std::uint64_t{infoSize};
    const std::uint64_t maxEntries = std::uint64_t{1} << layout.bitCount;
    const std::uint32_t declared = core ? 0 : ReadLE32(bytes + 46);
    std::uint64_t entries = declared == 0 || declared > maxEntries ? maxEntries : declared;
    const std::uint64_t tableEnd = std::min<std::uint64_t>(layout.dataOffset, size);
    entries = tableEnd > tableStart ? std::min(entries, (tableEnd - tableStart) / entryBytes) : 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint8_t* entry = bytes + tableStart + i * entryBytes; // B, G, R (, reserved)
        layout.palette.Add(entry[2], entry[1], entry[0]);
    }
    if (layout.bitCount == 8 && entries == 0)
        for (std::uint32_t level = 0; level < 256; ++level) {
            const auto grey = static_cast<std::uint8_t>(level);
            layout.palette.Add(grey, grey, grey);
        }
}

// 16- and 32-bit pixels: masks from the file with bit-field compression,
// otherwise 5-5-5 for 16 bits and B, G, R, A bytes for 32.
bool ReadMasks(const std::uint8_t* bytes, std::size_t size, std::uint32_t infoSize, BmpLayout& layout)
{
    std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha
    if (layout.compression == kCompressionNone) {
        masks = layout.bitCount == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                                      : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    } else {
        const bool withAlpha = layout.compression == kCompressionAlphaBitFields || infoSize >= kAlphaMaskHeaderSize;
        const std::size_t count = withAlpha ? 4 : 3;
        if (size < kMasksOffset + 4 * count)
            return RefuseCall(CodecStatus::Truncated, "BMP bit-field masks are truncated");
        for (std::size_t i = 0; i < count; ++i)
            masks[i] = ReadLE32(bytes + kMasksOffset + 4 * i);
    }
    const std::uint32_t pixelBits = layout.bitCount == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    const std::uint32_t colourBits = masks[0] | masks[1] | masks[2];
    bool valid = colourBits != 0 && ((colourBits | masks[3]) & ~pixelBits) == 0;
    for (std::size_t i = 0; i < masks.size() && valid; ++i)
        for (std::size_t j = i + 1; j < masks.size(); ++j)
            valid = valid && (masks[i] & masks[j]) == 0;
    valid = valid && layout.red.SetMask(masks[0]) && layout.green.SetMask(masks[1]) && layout.blue.SetMask(masks[2]) &&
            layout.alpha.SetMask(masks[3]);
    return valid || RefuseCall(CodecStatus::BadHeader, "BMP bit-field masks are invalid");
}

// Reads the headers (and the colour table or masks) of `size` bytes; the
// pixel data need not be present. Records the reason on failure.
bool ParseHeaders(const std::uint8_t* bytes, std::size_t size, BmpLayout& layout)
{
    if (size < kFileHeaderSize + 4)
        return RefuseCall(CodecStatus::Truncated, "BMP header is truncated");
    const std::uint32_t infoSize = ReadLE32(bytes + kFileHeaderSize);
    const bool core = infoSize == kCoreHeaderSize;
    if (!core && infoSize < kInfoHeaderSize)
        return RefuseCall(CodecStatus::Unsupported, "unsupported BMP header size " + std::to_string(infoSize));
    if (size < kFileHeaderSize + (core ? kCoreHeaderSize : kInfoHeaderSize))
        return RefuseCall(CodecStatus::Truncated, "BMP header is truncated");

    layout.dataOffset = ReadLE32(bytes + 10);
    std::int64_t height = 0;
    if (core) {
        layout.width = ReadLE16(bytes + 18);
        height = ReadLE16(bytes + 20);
        layout.bitCount = ReadLE16(bytes + 24);
        layout.compression = kCompressionNone;
    } else {
        layout.width = static_cast<std::int32_t>(ReadLE32(bytes + 18));
        height = static_cast<std::int32_t>(ReadLE32(bytes + 22));
        layout.bitCount = ReadLE16(bytes + 28);
        layout.compression = ReadLE32(bytes + 30);
    }
    layout.topDown = height < 0;
    if (layout.topDown)
        height = -height;
    layout.height = static_cast<std::uint32_t>(height);
    layout.fieldsRead = true;

    if (!CheckCoding(layout) || !CheckImageSize(layout.width, height))
        return false;
    if (layout.bitCount <= 8) {
        ReadPalette(bytes, size, infoSize, layout);
        layout.outputBitsPerPixel = layout.palette.IsGrey() ? 8 : 24;
    } else if (layout.bitCount == 24) {
        layout.outputBitsPerPixel = 24;
    } else {
        if (!ReadMasks(bytes, size, infoSize, layout))
            return false;
        layout.outputBitsPerPixel = layout.alpha.IsPresent() ? 32 : 24;
    }
    return true;
}

bool RefuseIndexBeyondPalette()
{
    return RefuseCall(CodecStatus::Corrupt, "BMP colour index beyond the colour table");
}

// 1- and 4-bit rows: the leftmost pixel in the highest bits of each byte.
void UnpackIndices(const std::uint8_t* in, std::uint32_t width, std::uint32_t bitCount, std::uint8_t* indices)
{
    const std::uint32_t perByte = 8 / bitCount;
    const std::uint32_t valueMask = (1u << bitCount) - 1;
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t shift = 8 - bitCount * (x % perByte + 1);
        indices[x] = static_cast<std::uint8_t>((in[x / perByte] >> shift) & valueMask);
    }
}

void DecodeBitFieldRow(const std::uint8_t* in, const BmpLayout& layout, std::uint8_t* out)
{
    const std::uint32_t width = static_cast<std::uint32_t>(layout.width);
    const std::uint32_t inBytes = layout.bitCount / 8;
    const bool withAlpha = layout.outputBitsPerPixel == 32;
    for (std::uint32_t x = 0; x < width; ++x, in += inBytes) {
        const std::uint32_t value = inBytes == 2 ? ReadLE16(in) : ReadLE32(in);
        *out++ = layout.red.Extract(value);
        *out++ = layout.green.Extract(value);
        *out++ = layout.blue.Extract(value);
        if (withAlpha)
            *out++ = layout.alpha.Extract(value);
    }
}

// 32-bit pixels stored as plain B, G, R (, A) bytes, the common case, need
// no bit-field arithmetic.
bool IsByteAlignedBgra(const BmpLayout& layout)
{
    return layout.bitCount == 32 && layout.red.Mask() == 0xFF0000 && layout.green.Mask() == 0xFF00 &&
           layout.blue.Mask() == 0xFF && (layout.alpha.Mask() == 0 || layout.alpha.Mask() == 0xFF000000u);
}

// 24-bit and byte-aligned 32-bit rows are handed on blue first as stored:
// the sink swaps red and blue once, on what it keeps.
bool StoresBlueFirst(const BmpLayout& layout) { return layout.bitCount == 24 || IsByteAlignedBgra(layout); }

// B G R x bytes to B G R: the unused fourth byte dropped.
void DropFourthBytes(const std::uint8_t* __restrict in, std::uint32_t width, std::uint8_t* __restrict out)
{
    for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
}

// One stored row to output samples; false for an index beyond the table.
bool ConvertRow(const std::uint8_t* in, const BmpLayout& layout, std::vector<std::uint8_t>& indices,
                std::uint8_t* out)
{
    const std::uint32_t width = static_cast<std::uint32_t>(layout.width);
    const std::uint32_t outChannels = layout.outputBitsPerPixel / 8;
    switch (layout.bitCount) {
    case 1:
    case 4:
        UnpackIndices(in, width, layout.bitCount, indices.data());
        return layout.palette.ExpandIndices(indices.data(), width, outChannels, out) || RefuseIndexBeyondPalette();
    case 8: return layout.palette.ExpandIndices(in, width, outChannels, out) || RefuseIndexBeyondPalette();
    case 24: std::memcpy(out, in, std::size_t{width} * 3); return true;
    default:
        if (!IsByteAlignedBgra(layout))
            DecodeBitFieldRow(in, layout, out);
        else if (outChannels == 4)
            std::memcpy(out, in, std::size_t{width} * 4);
        else
            DropFourthBytes(in, width, out);
        return true;
    }
}

bool StreamUncompressed(BlockSource& source, const BmpLayout& layout, ImageRowSink& sink)
{
    const std::uint32_t width = static_cast<std::uint32_t>(layout.width);
    const std::uint32_t stride = RowStride(width, layout.bitCount);
    const std::uint64_t lastRowBytes = (std::uint64_t{width} * layout.bitCount + 7) / 8;
    const std::uint64_t needed =
        std::uint64_t{layout.dataOffset} + std::uint64_t{stride} * (layout.height - 1) + lastRowBytes;
    if (needed > source.Size())
        return RefuseCall(CodecStatus::Truncated, "BMP pixel data is truncated");
    ImageRowHeader header{width, layout.height, layout.outputBitsPerPixel, !layout.topDown};
    header.blueFirst = StoresBlueFirst(layout);
    if (!sink.Begin(header))
        return false;
    std::vector<std::uint8_t> indices(layout.bitCount < 8 ? width : 0);
    const std::uint32_t rowsPerBlock = RowsPerBlock(stride);
    for (std::uint32_t row = 0; row < layout.height;) {
        const std::uint32_t rows = std::min(rowsPerBlock, layout.height - row);
        const std::uint64_t offset = layout.dataOffset + std::uint64_t{stride} * row;
        const std::span<const std::uint8_t> block = source.Read(offset, std::size_t{stride} * rows);
        if (block.size() < std::uint64_t{stride} * (rows - 1) + lastRowBytes)
            return RefuseCall(CodecStatus::Truncated, "BMP pixel data is truncated");
        for (std::uint32_t i = 0; i < rows; ++i, ++row) {
            if (!ConvertRow(block.data() + std::size_t{stride} * i, layout, indices, sink.NextRow()))
                return false;
            sink.RowDone();
        }
    }
    return true;
}

// Run-length data may move anywhere in the picture, so its colour indices
// are expanded whole (one byte a pixel) before the rows are converted.
bool StreamRunLength(BlockSource& source, const BmpLayout& layout, ImageRowSink& sink)
{
    if (layout.dataOffset > source.Size())
        return RefuseCall(CodecStatus::Truncated, "BMP pixel data is missing");
    const std::uint32_t width = static_cast<std::uint32_t>(layout.width);
    const std::span<const std::uint8_t> data = source.Read(layout.dataOffset, source.Size() - layout.dataOffset);
    // Check the data before allocating for it; skipped pixels take colour 0.
    if (!DecodeBmpRunLength(data.data(), data.size(), layout.bitCount, width, layout.height, nullptr))
        return false;
    std::vector<std::uint8_t> indices(std::size_t{width} * layout.height, 0);
    DecodeBmpRunLength(data.data(), data.size(), layout.bitCount, width, layout.height, indices.data());

    if (!sink.Begin({width, layout.height, layout.outputBitsPerPixel, !layout.topDown}))
        return false;
    const std::uint32_t outChannels = layout.outputBitsPerPixel / 8;
    for (std::uint32_t row = 0; row < layout.height; ++row) {
        if (!layout.palette.ExpandIndices(indices.data() + std::size_t{width} * row, width, outChannels,
                                          sink.NextRow()))
            return RefuseIndexBeyondPalette();
        sink.RowDone();
    }
    return true;
}

bool StreamBmp(BlockSource& source, ImageRowSink& sink)
{
    // The file header, the largest usual info header, masks and a full
    // colour table fit in the first read; a larger info header reads on.
    std::span<const std::uint8_t> head = source.Read(0, 2048);
    if (head.size() >= kFileHeaderSize + 4) {
        const std::uint64_t wanted = kFileHeaderSize + std::uint64_t{ReadLE32(head.data() + kFileHeaderSize)} + 1024;
        if (wanted > head.size() && source.Size() > head.size())
            head = source.Read(0, static_cast<std::size_t>(std::min(wanted, source.Size())));
    }
    BmpLayout layout;
    if (!ParseHeaders(head.data(), head.size(), layout))
        return false;
    return IsRunLength(layout.compression) ? StreamRunLength(source, layout, sink)
                                           : StreamUncompressed(source, layout, sink);
}

// 1: headers valid; 0: headers read but refused; negative: unreadable.
int ProbeHeaders(const std::string& path, BmpLayout& layout)
{
    // The file header, the largest info header and a full colour table fit in here.
    std::array<std::uint8_t, 2048> head{};
    const long got = ReadFileHead(path, head.data(), head.size());
    if (got < 0)
        return -1;
    if (ParseHeaders(head.data(), static_cast<std::size_t>(got), layout))
        return 1;
    return layout.fieldsRead ? 0 : -2;
}

} // namespace

LoadedImage DecodeBMP(const std::uint8_t* bytes, std::size_t size)
{
    return ReadWholeImage([=](ImageRowSink& sink) {
        BlockSource source(bytes, size);
        return StreamBmp(source, sink);
    });
}

LoadedImage LoadBMP(const std::string& path)
{
    return ReadWholeImage([&path](ImageRowSink& sink) { return ReadBMPRows(path, sink); });
}

bool ReadBMPRows(const std::string& path, ImageRowSink& sink)
{
    BlockSource source(path);
    return source.IsOpen() && StreamBmp(source, sink);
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
    if (!CheckBgrWriterInput("BMP", bitsPerPixel, pixels))
        return false;
    const std::uint64_t stride = RowStride(width, bitsPerPixel);
    const std::uint64_t imageSize = stride * height;
    const std::uint32_t tableSize = bitsPerPixel == 8 ? 1024 : 0;
    const std::uint64_t fileSize = kHeadersSize + tableSize + imageSize;
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu || fileSize > 0xFFFFFFFFu)
        return RefuseCall(CodecStatus::TooLarge, "image too large for BMP");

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
    return WriteBgrRows(file, width, height, bitsPerPixel, pixels, stride) && file.Commit();
}
