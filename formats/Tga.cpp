/*
 * Reads TGA images row by row into an ImageRowSink and writes uncompressed ones. Reading goes
 * through StreamTga: ParseHeader fills a TgaLayout that the later steps rely on, the colour map is
 * loaded if the pixels are indices, and rows then come either from blocks of the file or from the
 * run-length expander. ConvertRow turns both kinds into output samples. The size and depth queries
 * parse the header alone, and SaveTGA builds its own header without using the reading path.
 */
#include "formats/Tga.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "formats/AtomicFileWriter.h"
#include "formats/BgrRowWriter.h"
#include "formats/BitFieldChannel.h"
#include "formats/BlockSource.h"
#include "formats/ByteOrder.h"
#include "formats/ColourTable.h"
#include "formats/FileBytes.h"
#include "formats/ImageBounds.h"
#include "formats/WholeImageSink.h"

namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr std::uint8_t kTypeColourMapped = 1;
constexpr std::uint8_t kTypeTrueColour = 2;
constexpr std::uint8_t kTypeGrey = 3;
// Added to a base type: 9, 10 and 11 are the run-length forms of 1, 2 and 3.
constexpr std::uint8_t kRunLengthFlag = 8;
constexpr std::uint8_t kDescriptorAlphaBits = 0x0F;
constexpr std::uint8_t kDescriptorRightToLeft = 0x10;
constexpr std::uint8_t kDescriptorTopDown = 0x20;
// Width and height are 16-bit fields in the header.
constexpr std::uint32_t kMaxSide = 0xFFFF;

// How one stored pixel becomes output samples.
enum class TgaPixelCoding { Grey, GreyAlpha, Bgr, Bgra, Packed555, Indexed8, Indexed16 };

// 5-5-5 values of 15/16-bit pixels and colour map entries; with alpha bits
// declared the top bit is alpha.
class Packed555Reader {
public:
    // The masks split a word as A RRRRR GGGGG BBBBB from the top bit down, so 0x7C00 is red alone.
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
    // The index that the first stored map entry stands for; pixel indices are counted from it.
    std::uint16_t mapFirst = 0;
    std::uint16_t mapLength = 0;
    std::uint8_t mapEntryBits = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t pixelBits = 0;
    std::uint8_t descriptor = 0;

    TgaPixelCoding coding = TgaPixelCoding::Grey;
    bool runLength = false;
    // Bytes a pixel takes in the file, which can differ from the output size for indexed and
    // packed pixels.
    std::uint32_t filePixelBytes = 0;
    std::uint32_t outputBitsPerPixel = 0;
    std::size_t mapOffset = 0;
    // Where the pixels start, after the ID field and any colour map.
    std::size_t dataOffset = 0;
};

bool DeclaresAlpha(const TgaLayout& layout) { return (layout.descriptor & kDescriptorAlphaBits) != 0; }

bool RefuseDepth(const TgaLayout& layout)
{
    return RefuseCall(CodecStatus::Unsupported, "unsupported TGA pixel depth " + std::to_string(layout.pixelBits) +
                                                    " for image type " + std::to_string(layout.imageType));
}

// Chooses the pixel coding and the output depth from the image type and depths.
bool ChooseCoding(TgaLayout& layout)
{
    // Masking the run-length bit lets compressed and plain files share the cases; ParseHeader
    // records the bit separately.
    switch (layout.imageType & ~kRunLengthFlag) {
    case kTypeColourMapped:
        if (layout.colourMapType != 1)
            return RefuseCall(CodecStatus::BadHeader, "colour-mapped TGA without a colour map");
        if (layout.pixelBits != 8 && layout.pixelBits != 16)
            return RefuseDepth(layout);
        if (layout.mapEntryBits != 15 && layout.mapEntryBits != 16 && layout.mapEntryBits != 24 &&
            layout.mapEntryBits != 32)
            return RefuseCall(CodecStatus::Unsupported,
                              "unsupported TGA colour map entry size " + std::to_string(layout.mapEntryBits));
        layout.coding = layout.pixelBits == 8 ? TgaPixelCoding::Indexed8 : TgaPixelCoding::Indexed16;
        // Alpha goes out for 32-bit entries, and for 16-bit ones when the descriptor declares
        // alpha bits; 15- and 24-bit entries give 24 bits.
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
    // Types 0 and 8 both arrive here once the flag is masked; 8 falls through to the unsupported
    // message.
    case 0:
        if (layout.imageType == 0)
            return RefuseCall(CodecStatus::Unsupported, "TGA file holds no image");
        [[fallthrough]];
    default:
        return RefuseCall(CodecStatus::Unsupported, "unsupported TGA image type " + std::to_string(layout.imageType));
    }
}

// Reads the 18-byte header field by field and checks it; the rest of the
// file need not be present. Records the reason on failure.
bool ParseHeader(const std::uint8_t* bytes, std::size_t size, TgaLayout& layout)
{
    if (size < kHeaderSize)
        return RefuseCall(CodecStatus::Truncated, "TGA header is truncated");
    // The fields are filled before they are checked, because the queries below still report the
    // declared size and depth of a file that is refused.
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
    // Rounds up to whole bytes, so 15-bit pixels take 2.
    layout.filePixelBytes = (layout.pixelBits + 7u) / 8u;
    layout.mapOffset = kHeaderSize + layout.idLength;
    // A map is skipped even when the pixels do not use it. With a 10-byte ID and 256 entries of 24
    // bits, the pixels start at 18 + 10 + 768 = 796.
    const std::size_t mapBytes =
        layout.colourMapType != 0 ? std::size_t{layout.mapLength} * ((layout.mapEntryBits + 7u) / 8u) : 0;
    layout.dataOffset = layout.mapOffset + mapBytes;
    return true;
}

bool ReadColourMap(const std::uint8_t* bytes, std::size_t size, const TgaLayout& layout, ColourTable& map)
{
    // This bound covers every entry read below, since ChooseCoding accepts indexed images only
    // with map type 1 and the offset then includes the map.
    if (layout.dataOffset > size)
        return RefuseCall(CodecStatus::Truncated, "TGA colour map is truncated");
    const std::uint32_t entryBytes = (layout.mapEntryBits + 7u) / 8u;
    const Packed555Reader packed;
    const std::uint32_t packedChannels = layout.outputBitsPerPixel / 8;
    const std::uint8_t* entry = bytes + layout.mapOffset;
    for (std::uint32_t i = 0; i < layout.mapLength; ++i, entry += entryBytes) {
        // Alpha starts at 255 because Write leaves it untouched when there are three channels.
        std::array<std::uint8_t, 4> rgba{0, 0, 0, 255};
        if (entryBytes == 2)
            packed.Write(ReadLE16(entry), packedChannels, rgba.data());
        else
            rgba = {entry[2], entry[1], entry[0], entryBytes == 4 ? entry[3] : std::uint8_t{255}};
        map.Add(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    return true;
}

// Expands run-length packets a row at a time. Packets may run on from one
// row to the next, but not past the last pixel of the image.
class TgaRunExpander {
public:
    TgaRunExpander(std::span<const std::uint8_t> data, std::uint32_t pixelBytes, std::size_t imagePixels)
        : data_(data), pixelBytes_(pixelBytes), pixelsLeft_(imagePixels)
    {
    }

    // Fills `pixels` stored pixels into `out`; false, with the reason, when
    // the data ends early or a run reaches past the image.
    bool Expand(std::uint8_t* out, std::size_t pixels)
    {
        // A run longer than the row stays pending: with rows of 64 pixels, a run of 100 fills one
        // row and leaves 36 for the next call.
        while (pixels > 0) {
            if (runLeft_ == 0 && !StartPacket())
                return false;
            const std::size_t count = std::min(runLeft_, pixels);
            // A repeated run keeps run_ on its one pixel, while a literal run moves it past what
            // was copied.
            if (repeated_) {
                for (std::size_t i = 0; i < count; ++i)
                    std::memcpy(out + i * pixelBytes_, run_, pixelBytes_);
            } else {
                std::memcpy(out, run_, count * pixelBytes_);
                run_ += count * pixelBytes_;
            }
            out += count * pixelBytes_;
            runLeft_ -= count;
            pixels -= count;
        }
        return true;
    }

private:
    bool StartPacket()
    {
        if (position_ >= data_.size())
            return RefuseCall(CodecStatus::Truncated, "TGA run-length data ends early");
        const std::uint8_t packet = data_[position_++];
        // The low seven bits hold the count less one and the top bit marks a repeat: 0x83 is one
        // stored pixel used 4 times, 0x03 is 4 stored pixels.
        const std::size_t count = (packet & 0x7Fu) + 1u;
        if (count > pixelsLeft_)
            return RefuseCall(CodecStatus::Corrupt, "TGA run reaches past the image");
        repeated_ = (packet & 0x80u) != 0;
        const std::size_t packetBytes = repeated_ ? pixelBytes_ : count * pixelBytes_;
        // position_ never exceeds the data size, so the subtraction cannot wrap. Checking the
        // whole packet here lets Expand copy without bounds checks of its own.
        if (packetBytes > data_.size() - position_)
            return RefuseCall(CodecStatus::Truncated, "TGA run-length data ends early");
        run_ = data_.data() + position_;
        position_ += packetBytes;
        runLeft_ = count;
        pixelsLeft_ -= count;
        return true;
    }

    std::span<const std::uint8_t> data_;
    std::size_t pixelBytes_;
    // Pixels not yet claimed by a started packet; the full count is taken off when a packet
    // starts, not as its pixels are copied out.
    std::size_t pixelsLeft_;
    std::size_t position_ = 0;
    std::size_t runLeft_ = 0;
    bool repeated_ = false;
    // Points into data_, whose bytes must therefore outlive the expander.
    const std::uint8_t* run_ = nullptr;
};

// True colour rows are handed on blue first as stored: the sink swaps red
// and blue once, on what it keeps.
bool StoresBlueFirst(const TgaLayout& layout)
{
    return layout.coding == TgaPixelCoding::Bgr || layout.coding == TgaPixelCoding::Bgra;
}

// Converts one stored row (left to right in file order) to output samples.
// False when an index is outside the colour map.
bool ConvertRow(const std::uint8_t* in, const TgaLayout& layout, const ColourTable& map, const Packed555Reader& packed,
                std::uint8_t* out)
{
    const std::uint32_t channels = layout.outputBitsPerPixel / 8;
    const bool mirrored = (layout.descriptor & kDescriptorRightToLeft) != 0;
    // A mirrored row is walked from its last pixel back: 4 pixels of 3 bytes are read at offsets
    // 9, 6, 3 and 0.
    const std::ptrdiff_t step = mirrored ? -std::ptrdiff_t{layout.filePixelBytes} : layout.filePixelBytes;
    const std::uint8_t* p = mirrored ? in + std::size_t{layout.width - 1u} * layout.filePixelBytes : in;
    const std::uint32_t width = layout.width;
    switch (layout.coding) {
    // For these codings the output depth equals the stored depth, so channels is also the stored
    // pixel size.
    case TgaPixelCoding::Grey:
    case TgaPixelCoding::GreyAlpha:
    case TgaPixelCoding::Bgr:
    case TgaPixelCoding::Bgra:
        // Samples as stored (blue first for colour, see StoresBlueFirst).
        if (!mirrored)
            std::memcpy(out, in, std::size_t{width} * channels);
        else
            for (std::uint32_t x = 0; x < width; ++x, p += step, out += channels)
                std::memcpy(out, p, channels);
        return true;
    case TgaPixelCoding::Packed555:
        for (std::uint32_t x = 0; x < width; ++x, p += step, out += channels)
            packed.Write(ReadLE16(p), channels, out);
        return true;
    case TgaPixelCoding::Indexed8:
    case TgaPixelCoding::Indexed16:
        for (std::uint32_t x = 0; x < width; ++x, p += step, out += channels) {
            const std::uint32_t index = layout.coding == TgaPixelCoding::Indexed8 ? p[0] : ReadLE16(p);
            // The lower bound is tested first because the unsigned subtraction would wrap. With
            // mapFirst 16, stored index 18 is entry 2.
            if (index < layout.mapFirst || !map.ExpandIndex(index - layout.mapFirst, channels, out))
                return RefuseCall(CodecStatus::Corrupt, "TGA colour index outside the colour map");
        }
        return true;
    }
    return true;
}

bool StreamTga(BlockSource& source, ImageRowSink& sink)
{
    // The header, the ID field and the colour map come before the pixels.
    const std::span<const std::uint8_t> head = source.Read(0, kHeaderSize + 255 + 65535 * 4);
    TgaLayout layout;
    if (!ParseHeader(head.data(), head.size(), layout))
        return false;
    ColourTable map;
    const bool indexed = layout.coding == TgaPixelCoding::Indexed8 || layout.coding == TgaPixelCoding::Indexed16;
    if (indexed && !ReadColourMap(head.data(), head.size(), layout, map))
        return false;

    // Widened first because two 16-bit factors are multiplied as int, which 65535 x 65535 would
    // overflow.
    const std::size_t pixelCount = std::size_t{layout.width} * layout.height;
    const std::size_t storedBytes = pixelCount * layout.filePixelBytes;
    // Zero when the offset lies past the end, so the subtraction cannot wrap.
    const std::uint64_t available = source.Size() > layout.dataOffset ? source.Size() - layout.dataOffset : 0;
    // The shortest packet is one control byte and one pixel. For 640 x 480 at 3 bytes a pixel,
    // 307200 pixels need 2400 packets, so at least 9600 bytes.
    if (layout.runLength) {
        // Each packet covers at most 128 pixels: refuse data too short to
        // cover the image before anything else.
        if (available / (1 + layout.filePixelBytes) * 128 < pixelCount)
            return RefuseCall(CodecStatus::Truncated, "TGA run-length data ends early");
    } else if (storedBytes > available) {
        return RefuseCall(CodecStatus::Truncated, "TGA pixel data is truncated");
    }

    // Rows are handed over in file order and the header tells the sink whether they run bottom up,
    // so nothing is reordered here.
    const bool topDown = (layout.descriptor & kDescriptorTopDown) != 0;
    ImageRowHeader header{layout.width, layout.height, layout.outputBitsPerPixel, !topDown};
    header.blueFirst = StoresBlueFirst(layout);
    // Begin comes after the checks on the map and the data length, so a file refused by them does
    // not reach the sink.
    if (!sink.Begin(header))
        return false;
    const Packed555Reader packed;
    const std::size_t storedRowBytes = std::size_t{layout.width} * layout.filePixelBytes;
    if (layout.runLength) {
        // The expander gets all the remaining bytes at once, since packets need not line up with
        // rows.
        TgaRunExpander runs(source.Read(layout.dataOffset, static_cast<std::size_t>(available)),
                            layout.filePixelBytes, pixelCount);
        std::vector<std::uint8_t> stored(storedRowBytes);
        for (std::uint32_t row = 0; row < layout.height; ++row) {
            if (!runs.Expand(stored.data(), layout.width) ||
                !ConvertRow(stored.data(), layout, map, packed, sink.NextRow()))
                return false;
            sink.RowDone();
        }
        return true;
    }
    const std::uint32_t rowsPerBlock = RowsPerBlock(storedRowBytes);
    // The inner loop advances row, so the last block takes the rows that remain.
    for (std::uint32_t row = 0; row < layout.height;) {
        const std::uint32_t rows = std::min<std::uint32_t>(rowsPerBlock, layout.height - row);
        const std::span<const std::uint8_t> block =
            source.Read(layout.dataOffset + storedRowBytes * row, storedRowBytes * rows);
        // The total size was checked above, but a read can still come back short.
        if (block.size() < storedRowBytes * rows)
            return RefuseCall(CodecStatus::Truncated, "TGA pixel data is truncated");
        for (std::uint32_t i = 0; i < rows; ++i, ++row) {
            if (!ConvertRow(block.data() + storedRowBytes * i, layout, map, packed, sink.NextRow()))
                return false;
            sink.RowDone();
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
    return ReadWholeImage([=](ImageRowSink& sink) {
        BlockSource source(bytes, size);
        return StreamTga(source, sink);
    });
}

LoadedImage LoadTGA(const std::string& path)
{
    return ReadWholeImage([&path](ImageRowSink& sink) { return ReadTGARows(path, sink); });
}

bool ReadTGARows(const std::string& path, ImageRowSink& sink)
{
    BlockSource source(path);
    return source.IsOpen() && StreamTga(source, sink);
}

int GetTGAWidth(const std::string& path)
{
    TgaLayout layout;
    // A header that was read but refused still gives its declared width; -1 means the header could
    // not be read.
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
    // A refused header may have no output depth yet, so the stored depth is given instead.
    return parsed == 1 ? static_cast<int>(layout.outputBitsPerPixel) : layout.pixelBits;
}

bool SaveTGA(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
             const std::uint8_t* pixels)
{
    if (!CheckBgrWriterInput("TGA", bitsPerPixel, pixels))
        return false;
    // Refused before the casts below, which would cut a larger side to its low 16 bits.
    if (width > kMaxSide || height > kMaxSide)
        return RefuseCall(CodecStatus::TooLarge, "image too large for TGA (at most 65535 x 65535 pixels)");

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
    // The row length is passed without padding, so 5 pixels of 24 bits take 15 bytes. Commit runs
    // only once the rows are written.
    return WriteBgrRows(file, width, height, bitsPerPixel, pixels, std::uint64_t{width} * (bitsPerPixel / 8)) &&
           file.Commit();
}
