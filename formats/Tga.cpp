#include "formats/Tga.h"

#include <array>
#include <cstring>
#include <vector>

#include "formats/AtomicFileWriter.h"
#include "formats/BgrRowWriter.h"
#include "formats/BitFieldChannel.h"
#include "formats/ByteOrder.h"
#include "formats/ColourTable.h"
#include "formats/FileBytes.h"
#include "formats/ImageBounds.h"

namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr std::uint8_t kTypeColourMapped = 1;
constexpr std::uint8_t kTypeTrueColour = 2;
constexpr std::uint8_t kTypeGrey = 3;
constexpr std::uint8_t kRunLengthFlag = 8;
constexpr std::uint8_t kDescriptorAlphaBits = 0x0F;
constexpr std::uint8_t kDescriptorRightToLeft = 0x10;
constexpr std::uint8_t kDescriptorTopDown = 0x20;
constexpr std::uint32_t kMaxSide = 0xFFFF;

// How one stored pixel becomes output samples.
enum class TgaPixelCoding { Grey, GreyAlpha, Bgr, Bgra, Packed555, Indexed8, Indexed16 };

// 5-5-5 values of 15/16-bit pixels and colour map entries; with alpha bits
// declared the top bit is alpha.
class Packed555Reader {
public:
    Packed555Reader()
    {
        red.SetMask(0x7C00);
        green.SetMask(0x03E0);
        blue.SetMask(0x001F);
        alpha.SetMask(0x8000);
    }
    // Writes R, G, B, and A when `channels` is 4.
    void Write(std::uint16_t value, std::uint32_t channels, std::uint8_t* out) const
    {
        out[0] = red.Extract(value);
        out[1] = green.Extract(value);
        out[2] = blue.Extract(value);
        if (channels == 4)
            out[3] = alpha.Extract(value);
    }

private:
    BitFieldChannel red, green, blue, alpha;
};

// The header fields and what follows from them, checked far enough to decode safely.
struct TgaLayout {
    std::uint8_t idLength = 0;
    std::uint8_t colourMapType = 0;
    std::uint8_t imageType = 0;
    std::uint16_t mapFirst = 0;
    std::uint16_t mapLength = 0;
    std::uint8_t mapEntryBits = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t pixelBits = 0;
    std::uint8_t descriptor = 0;

    TgaPixelCoding coding = TgaPixelCoding::Grey;
    bool runLength = false;
    std::uint32_t filePixelBytes = 0;
    std::uint32_t outputBitsPerPixel = 0;
    std::size_t mapOffset = 0;
    std::size_t dataOffset = 0;
};

bool RefuseHeader(CodecStatus status, const std::string& reason)
{
    SetCodecFailure(status, reason);
    return false;
}

bool DeclaresAlpha(const TgaLayout& layout) { return (layout.descriptor & kDescriptorAlphaBits) != 0; }

bool RefuseDepth(const TgaLayout& layout)
{
    return RefuseHeader(CodecStatus::Unsupported, "unsupported TGA pixel depth " + std::to_string(layout.pixelBits) +
                                                      " for image type " + std::to_string(layout.imageType));
}

// Chooses the pixel coding and the output depth from the image type and depths.
bool ChooseCoding(TgaLayout& layout)
{
    switch (layout.imageType & ~kRunLengthFlag) {
    case kTypeColourMapped:
        if (layout.colourMapType != 1)
            return RefuseHeader(CodecStatus::BadHeader, "colour-mapped TGA without a colour map");
        if (layout.pixelBits != 8 && layout.pixelBits != 16)
            return RefuseDepth(layout);
        if (layout.mapEntryBits != 15 && layout.mapEntryBits != 16 && layout.mapEntryBits != 24 &&
            layout.mapEntryBits != 32)
            return RefuseHeader(CodecStatus::Unsupported,
                                "unsupported TGA colour map entry size " + std::to_string(layout.mapEntryBits));
        layout.coding = layout.pixelBits == 8 ? TgaPixelCoding::Indexed8 : TgaPixelCoding::Indexed16;
        layout.outputBitsPerPixel =
            layout.mapEntryBits == 32 || (layout.mapEntryBits == 16 && DeclaresAlpha(layout)) ? 32 : 24;
        return true;
    case kTypeTrueColour:
        switch (layout.pixelBits) {
        case 15:
        case 16:
            layout.coding = TgaPixelCoding::Packed555;
            layout.outputBitsPerPixel = layout.pixelBits == 16 && DeclaresAlpha(layout) ? 32 : 24;
            return true;
        case 24: layout.coding = TgaPixelCoding::Bgr; break;
        case 32: layout.coding = TgaPixelCoding::Bgra; break;
        default: return RefuseDepth(layout);
        }
        layout.outputBitsPerPixel = layout.pixelBits;
        return true;
    case kTypeGrey:
        if (layout.pixelBits != 8 && layout.pixelBits != 16)
            return RefuseDepth(layout);
        layout.coding = layout.pixelBits == 8 ? TgaPixelCoding::Grey : TgaPixelCoding::GreyAlpha;
        layout.outputBitsPerPixel = layout.pixelBits;
        return true;
    case 0:
        if (layout.imageType == 0)
            return RefuseHeader(CodecStatus::Unsupported, "TGA file holds no image");
        [[fallthrough]];
    default:
        return RefuseHeader(CodecStatus::Unsupported, "unsupported TGA image type " + std::to_string(layout.imageType));
    }
}

// Reads the 18-byte header field by field and checks it; the rest of the
// file need not be present. Records the reason on failure.
bool ParseHeader(const std::uint8_t* bytes, std::size_t size, TgaLayout& layout)
{
    if (size < kHeaderSize)
        return RefuseHeader(CodecStatus::Truncated, "TGA header is truncated");
    layout.idLength = bytes[0];
    layout.colourMapType = bytes[1];
    layout.imageType = bytes[2];
    layout.mapFirst = ReadLE16(bytes + 3);
    layout.mapLength = ReadLE16(bytes + 5);
    layout.mapEntryBits = bytes[7];
    // The x and y origins (offsets 8 and 10) place the image on a screen; unused.
    layout.width = ReadLE16(bytes + 12);
    layout.height = ReadLE16(bytes + 14);
    layout.pixelBits = bytes[16];
    layout.descriptor = bytes[17];

    if (!ChooseCoding(layout) || !CheckImageSize(layout.width, layout.height))
        return false;
    layout.runLength = (layout.imageType & kRunLengthFlag) != 0;
    layout.filePixelBytes = (layout.pixelBits + 7u) / 8u;
    layout.mapOffset = kHeaderSize + layout.idLength;
    const std::size_t mapBytes =
        layout.colourMapType != 0 ? std::size_t{layout.mapLength} * ((layout.mapEntryBits + 7u) / 8u) : 0;
    layout.dataOffset = layout.mapOffset + mapBytes;
    return true;
}

bool ReadColourMap(const std::uint8_t* bytes, std::size_t size, const TgaLayout& layout, ColourTable& map)
{
    if (layout.dataOffset > size)
        return RefuseHeader(CodecStatus::Truncated, "TGA colour map is truncated");
    const std::uint32_t entryBytes = (layout.mapEntryBits + 7u) / 8u;
    const Packed555Reader packed;
    const std::uint32_t packedChannels = layout.outputBitsPerPixel / 8;
    const std::uint8_t* entry = bytes + layout.mapOffset;
    for (std::uint32_t i = 0; i < layout.mapLength; ++i, entry += entryBytes) {
        std::array<std::uint8_t, 4> rgba{0, 0, 0, 255};
        if (entryBytes == 2)
            packed.Write(ReadLE16(entry), packedChannels, rgba.data());
        else
            rgba = {entry[2], entry[1], entry[0], entryBytes == 4 ? entry[3] : std::uint8_t{255}};
        map.Add(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    return true;
}

// Expands run-length packets into `out`, which takes exactly `outBytes`.
// Packets may run on from one row to the next, but not past the last pixel.
bool ExpandRunLength(const std::uint8_t* data, std::size_t size, std::uint32_t pixelBytes, std::uint8_t* out,
                     std::size_t outBytes)
{
    std::size_t pos = 0;
    std::size_t written = 0;
    while (written < outBytes) {
        if (pos >= size)
            return RefuseHeader(CodecStatus::Truncated, "TGA run-length data ends early");
        const std::uint8_t packet = data[pos++];
        const std::size_t count = (packet & 0x7Fu) + 1u;
        const std::size_t bytes = count * pixelBytes;
        if (bytes > outBytes - written)
            return RefuseHeader(CodecStatus::Corrupt, "TGA run reaches past the image");
        const bool repeated = (packet & 0x80u) != 0;
        const std::size_t packetBytes = repeated ? pixelBytes : bytes;
        if (packetBytes > size - pos)
            return RefuseHeader(CodecStatus::Truncated, "TGA run-length data ends early");
        if (repeated)
            for (std::size_t i = 0; i < count; ++i)
                std::memcpy(out + written + i * pixelBytes, data + pos, pixelBytes);
        else
            std::memcpy(out + written, data + pos, bytes);
        pos += packetBytes;
        written += bytes;
    }
    return true;
}

// Converts one stored row (left to right in file order) to output samples.
// False when an index is outside the colour map.
bool ConvertRow(const std::uint8_t* in, const TgaLayout& layout, const ColourTable& map, const Packed555Reader& packed,
                std::uint8_t* out)
{
    const std::uint32_t channels = layout.outputBitsPerPixel / 8;
    const bool mirrored = (layout.descriptor & kDescriptorRightToLeft) != 0;
    const std::ptrdiff_t step = mirrored ? -std::ptrdiff_t{layout.filePixelBytes} : layout.filePixelBytes;
    const std::uint8_t* p = mirrored ? in + std::size_t{layout.width - 1u} * layout.filePixelBytes : in;
    for (std::uint32_t x = 0; x < layout.width; ++x, p += step, out += channels) {
        switch (layout.coding) {
        case TgaPixelCoding::Grey: out[0] = p[0]; break;
        case TgaPixelCoding::GreyAlpha:
            out[0] = p[0];
            out[1] = p[1];
            break;
        case TgaPixelCoding::Bgr:
        case TgaPixelCoding::Bgra:
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            if (channels == 4)
                out[3] = p[3];
            break;
        case TgaPixelCoding::Packed555: packed.Write(ReadLE16(p), channels, out); break;
        case TgaPixelCoding::Indexed8:
        case TgaPixelCoding::Indexed16: {
            const std::uint32_t index = layout.coding == TgaPixelCoding::Indexed8 ? p[0] : ReadLE16(p);
            if (index < layout.mapFirst || !map.ExpandIndex(index - layout.mapFirst, channels, out))
                return false;
            break;
        }
        }
    }
    return true;
}

// 1: header valid; 0: header read but refused; negative: unreadable.
int ProbeHeader(const std::string& path, TgaLayout& layout)
{
    std::array<std::uint8_t, kHeaderSize> head{};
    const long got = ReadFileHead(path, head.data(), head.size());
    if (got < 0)
        return -1;
    if (static_cast<std::size_t>(got) < kHeaderSize)
        return -2;
    return ParseHeader(head.data(), head.size(), layout) ? 1 : 0;
}

} // namespace

LoadedImage DecodeTGA(const std::uint8_t* bytes, std::size_t size)
{
    TgaLayout layout;
    if (!ParseHeader(bytes, size, layout))
        return {};
    ColourTable map;
    const bool indexed = layout.coding == TgaPixelCoding::Indexed8 || layout.coding == TgaPixelCoding::Indexed16;
    if (indexed && !ReadColourMap(bytes, size, layout, map))
        return {};

    // The stored pixels in file order: straight from the file, or expanded.
    const std::size_t pixelCount = std::size_t{layout.width} * layout.height;
    const std::size_t storedBytes = pixelCount * layout.filePixelBytes;
    const std::size_t available = size > layout.dataOffset ? size - layout.dataOffset : 0;
    const std::uint8_t* stored = bytes + layout.dataOffset;
    std::vector<std::uint8_t> expanded;
    if (layout.runLength) {
        // Each packet covers at most 128 pixels: refuse data too short to
        // cover the image before allocating for it.
        if (available / (1 + layout.filePixelBytes) * 128 < pixelCount)
            return RefuseImage(CodecStatus::Truncated, "TGA run-length data ends early");
        expanded.resize(storedBytes);
        if (!ExpandRunLength(stored, available, layout.filePixelBytes, expanded.data(), storedBytes))
            return {};
        stored = expanded.data();
    } else if (storedBytes > available) {
        return RefuseImage(CodecStatus::Truncated, "TGA pixel data is truncated");
    }

    const Packed555Reader packed;
    const std::size_t outRowBytes = std::size_t{layout.width} * (layout.outputBitsPerPixel / 8);
    const std::size_t storedRowBytes = std::size_t{layout.width} * layout.filePixelBytes;
    const bool topDown = (layout.descriptor & kDescriptorTopDown) != 0;
    auto pixels = AllocatePixels(layout.width, layout.height, layout.outputBitsPerPixel / 8);
    for (std::uint32_t row = 0; row < layout.height; ++row) {
        const std::uint32_t target = topDown ? layout.height - 1u - row : row;
        if (!ConvertRow(stored + storedRowBytes * row, layout, map, packed, pixels.get() + outRowBytes * target))
            return RefuseImage(CodecStatus::Corrupt, "TGA colour index outside the colour map");
    }
    return {std::move(pixels), layout.width, layout.height, layout.outputBitsPerPixel};
}

LoadedImage LoadTGA(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes))
        return {};
    return DecodeTGA(bytes.data(), bytes.size());
}

int GetTGAWidth(const std::string& path)
{
    TgaLayout layout;
    return ProbeHeader(path, layout) < 0 ? -1 : layout.width;
}

int GetTGAHeight(const std::string& path)
{
    TgaLayout layout;
    return ProbeHeader(path, layout) < 0 ? -1 : layout.height;
}

int GetTGABitsPerPixel(const std::string& path)
{
    TgaLayout layout;
    const int parsed = ProbeHeader(path, layout);
    if (parsed < 0)
        return -1;
    return parsed == 1 ? static_cast<int>(layout.outputBitsPerPixel) : layout.pixelBits;
}

bool SaveTGA(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
             const std::uint8_t* pixels)
{
    if (!CheckBgrWriterInput("TGA", bitsPerPixel, pixels))
        return false;
    if (width > kMaxSide || height > kMaxSide) {
        SetCodecFailure(CodecStatus::TooLarge, "image too large for TGA (at most 65535 x 65535 pixels)");
        return false;
    }

    std::array<std::uint8_t, kHeaderSize> header{};
    header[0] = 0;                                               // no ID field
    header[1] = 0;                                               // no colour map
    header[2] = bitsPerPixel == 8 ? kTypeGrey : kTypeTrueColour; // uncompressed
    WriteLE16(&header[3], 0);                                    // colour map first entry
    WriteLE16(&header[5], 0);                                    // colour map length
    header[7] = 0;                                               // colour map entry size
    WriteLE16(&header[8], 0);                                    // x origin
    WriteLE16(&header[10], 0);                                   // y origin
    WriteLE16(&header[12], static_cast<std::uint16_t>(width));
    WriteLE16(&header[14], static_cast<std::uint16_t>(height));
    header[16] = static_cast<std::uint8_t>(bitsPerPixel);
    header[17] = bitsPerPixel == 32 ? 8 : 0; // alpha bits; rows bottom row first

    AtomicFileWriter file(path);
    if (!file.IsOpen() || !file.Write(header.data(), header.size()))
        return false;
    return WriteBgrRows(file, width, height, bitsPerPixel, pixels, std::uint64_t{width} * (bitsPerPixel / 8)) &&
           file.Commit();
}
