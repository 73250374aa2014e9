#include "formats/PngDecoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formats/BlockSource.h"
#include "formats/ByteOrder.h"
#include "formats/ExifOrientation.h"
#include "formats/FileReader.h"
#include "formats/ImageBounds.h"
#include "formats/LargeBuffer.h"
#include "formats/ProfileRowConverter.h"
#include "formats/RawProfileText.h"
#include "formats/ScopedProfileRowConverter.h"
#include "formats/WholeImageSink.h"
#include "formats/ZlibBuffer.h"
#include "formats/ZlibInflateStream.h"

namespace {

constexpr std::uint32_t kMaxPaletteBytes = 3 * 256;
constexpr std::uint32_t kMaxTransparencyBytes = 256;
// Deflate cannot expand one byte into more than 1032, so image data shorter
// than this share of the filtered size is refused before anything is allocated.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// eXIf and iCCP chunks are kept up to this size; larger ones are ignored.
constexpr std::uint32_t kMaxMetadataChunkBytes = 1u << 20;
// What an iCCP chunk may inflate to.
constexpr std::size_t kMaxColourProfileBytes = 16u << 20;
// What the text of a compressed raw profile chunk may inflate to: the hex
// form of the largest eXIf chunk kept, with its line breaks.
constexpr std::size_t kMaxRawProfileTextBytes = 4u << 20;
// A text chunk's keyword: 1-79 bytes and its terminating zero.
constexpr std::size_t kMaxKeywordBytes = 80;

enum class ChunkKind {
    Header,
    ImageData,
    Palette,
    Transparency,
    Exif,
    ColourProfile,
    Text,           // tEXt
    CompressedText, // zTXt
    UnicodeText,    // iTXt
    End,
    Other
};

// How far a walk needs to go: to the IHDR chunk, to the point where the
// delivered pixel layout is known (IHDR and the first IDAT seen), or to the end.
enum class WalkUntil { Header, Layout, End };

// The first PLTE or tRNS chunk before the first IDAT: its length (cut to the
// file) and up to the largest useful size of its data.
template <std::size_t Capacity>
struct KeptChunk {
    bool present = false;
    std::uint32_t length = 0;
    std::array<std::uint8_t, Capacity> data{};
};

// What the chunk walk learns about the image.
struct PNGChunkIndex {
    bool hasHeader = false;
    bool headerComplete = false;
    PNGHeader header;
    bool seenImageData = false;
    std::uint64_t imageDataTotal = 0;
    KeptChunk<kMaxPaletteBytes> palette;
    KeptChunk<kMaxTransparencyBytes> transparency;
    // The first eXIf and iCCP chunks' data, as stored.
    std::vector<std::uint8_t> exif;
    std::vector<std::uint8_t> colourProfile;
    bool seenExif = false;
    bool seenColourProfile = false;
    // The first text chunk that holds Exif as ImageMagick's raw profile
    // text, wherever it stands: its kind and data, keyword included.
    ChunkKind exifTextKind = ChunkKind::Other;
    std::vector<std::uint8_t> exifText;
};

// Walks a BlockSource like FileReader walks a file, reading image data
// straight into the caller's buffer.
class BlockWalker {
public:
    explicit BlockWalker(BlockSource& source) : source_(source) {}
    std::uint32_t Read(std::uint8_t* destination, std::uint32_t count)
    {
        const auto got = static_cast<std::uint32_t>(source_.ReadInto(position_, destination, count));
        position_ = got < count ? source_.Size() : position_ + got;
        return got;
    }
    void Skip(std::uint32_t count) { position_ = std::min(source_.Size(), position_ + count); }
    bool AtEnd() const { return position_ >= source_.Size(); }
    std::uint64_t Position() const { return position_; }
    std::uint64_t Remaining() const { return source_.Size() - position_; }

private:
    BlockSource& source_;
    std::uint64_t position_ = 0;
};

// How the file's pixels are stored and what they become.
struct PNGLayout {
    std::uint32_t channels = 0;     // samples per pixel in the file; a palette index counts as one
    std::uint32_t bitsPerPixel = 0; // of one pixel in the file
    std::uint32_t outputChannels = 0;
    bool colourKey = false;         // grey or RGB whose tRNS colour becomes transparent
    std::array<std::uint32_t, 3> keySamples{};
    std::uint32_t paletteEntries = 0;
    std::uint32_t paletteAlphas = 0; // palette entries with a tRNS alpha
};

// One pass of the image: its first pixel and the distance between pixels.
struct InterlacePass {
    std::uint32_t xStart, yStart, xStep, yStep;
};
constexpr InterlacePass kWholeImage[] = {{0, 0, 1, 1}};
constexpr InterlacePass kAdam7Passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::span<const InterlacePass> PassesOf(const PNGHeader& header)
{
    if (header.interlace == 1)
        return kAdam7Passes;
    return kWholeImage;
}

// Pixels of a pass across `size` pixels; 0 when the pass misses them all.
std::uint32_t PassExtent(std::uint32_t size, std::uint32_t start, std::uint32_t step)
{
    return size > start ? (size - start + step - 1) / step : 0;
}

std::uint64_t PackedRowBytes(std::uint32_t pixels, std::uint32_t bitsPerPixel)
{
    return (std::uint64_t{pixels} * bitsPerPixel + 7) / 8;
}

// The inflated size of all passes: each row is a filter type byte and its samples.
std::uint64_t FilteredSize(const PNGHeader& header, const PNGLayout& layout)
{
    std::uint64_t total = 0;
    for (const InterlacePass& pass : PassesOf(header)) {
        const std::uint32_t passWidth = PassExtent(header.width, pass.xStart, pass.xStep);
        const std::uint32_t passHeight = PassExtent(header.height, pass.yStart, pass.yStep);
        if (passWidth > 0)
            total += std::uint64_t{passHeight} * (1 + PackedRowBytes(passWidth, layout.bitsPerPixel));
    }
    return total;
}

bool SameTypeIgnoringCase(const std::uint8_t* type, const char* name)
{
    for (int i = 0; i < 4; ++i)
        if ((type[i] | 0x20) != (name[i] | 0x20))
            return false;
    return true;
}

ChunkKind ClassifyChunk(const std::uint8_t* type)
{
    if (SameTypeIgnoringCase(type, "IHDR"))
        return ChunkKind::Header;
    if (SameTypeIgnoringCase(type, "IDAT"))
        return ChunkKind::ImageData;
    if (std::memcmp(type, "PLTE", 4) == 0)
        return ChunkKind::Palette;
    if (std::memcmp(type, "tRNS", 4) == 0)
        return ChunkKind::Transparency;
    if (std::memcmp(type, "eXIf", 4) == 0)
        return ChunkKind::Exif;
    if (std::memcmp(type, "iCCP", 4) == 0)
        return ChunkKind::ColourProfile;
    if (std::memcmp(type, "tEXt", 4) == 0)
        return ChunkKind::Text;
    if (std::memcmp(type, "zTXt", 4) == 0)
        return ChunkKind::CompressedText;
    if (std::memcmp(type, "iTXt", 4) == 0)
        return ChunkKind::UnicodeText;
    if (std::memcmp(type, "IEND", 4) == 0)
        return ChunkKind::End;
    return ChunkKind::Other;
}

PNGHeader ParseHeader(const std::uint8_t* data)
{
    PNGHeader header;
    header.width = ReadBE32(data);
    header.height = ReadBE32(data + 4);
    header.bitDepth = data[8];
    header.colourType = data[9];
    header.compression = data[10];
    header.filter = data[11];
    header.interlace = data[12];
    return header;
}

// PLTE and tRNS count only before the image data, and only the first of each.
template <class Reader, std::size_t Capacity>
void KeepFirst(Reader& reader, std::uint32_t available, bool afterImageData, KeptChunk<Capacity>& kept)
{
    if (afterImageData || kept.present)
        return;
    kept.present = true;
    kept.length = available;
    reader.Read(kept.data.data(), static_cast<std::uint32_t>(std::min<std::size_t>(available, Capacity)));
}

// Keeps the data of the first chunk of a kind that carries metadata.
template <class Reader>
void KeepMetadata(Reader& reader, std::uint32_t available, std::vector<std::uint8_t>& kept, bool& seen)
{
    if (seen)
        return;
    seen = true;
    if (available > kMaxMetadataChunkBytes)
        return;
    kept.resize(available);
    kept.resize(reader.Read(kept.data(), available));
}

// Keeps a text chunk whose keyword names a raw Exif profile, unless one was
// kept already; of any other text chunk no more than a keyword's longest
// length is read.
template <class Reader>
void KeepExifText(Reader& reader, ChunkKind kind, std::uint32_t available, PNGChunkIndex& index)
{
    if (!index.exifText.empty() || available > kMaxMetadataChunkBytes)
        return;
    std::array<std::uint8_t, kMaxKeywordBytes> start{};
    const std::uint32_t got =
        reader.Read(start.data(), static_cast<std::uint32_t>(std::min<std::size_t>(available, start.size())));
    const auto keywordEnd = std::find(start.begin(), start.begin() + got, std::uint8_t{0});
    if (keywordEnd == start.begin() + got ||
        !IsRawExifProfileKeyword(std::string_view(reinterpret_cast<const char*>(start.data()),
                                                  static_cast<std::size_t>(keywordEnd - start.begin()))))
        return;
    index.exifTextKind = kind;
    index.exifText.assign(start.begin(), start.begin() + got);
    index.exifText.resize(available);
    index.exifText.resize(got + reader.Read(index.exifText.data() + got, available - got));
}

// Records what one chunk of `available` bytes tells about the image, reading
// no more than that. IDAT data is left to `onImageData`.
template <class Reader, class ImageDataVisitor>
void NoteChunk(Reader& reader, ChunkKind kind, std::uint32_t available, PNGChunkIndex& index,
               ImageDataVisitor& onImageData)
{
    switch (kind) {
    case ChunkKind::Header:
        if (!index.hasHeader) {
            index.hasHeader = true;
            std::array<std::uint8_t, kPNGHeaderDataSize> data{};
            index.headerComplete = available >= data.size() && reader.Read(data.data(), data.size()) == data.size();
            index.header = ParseHeader(data.data());
        }
        break;
    case ChunkKind::ImageData:
        index.seenImageData = true;
        index.imageDataTotal += available;
        onImageData(reader, available);
        break;
    case ChunkKind::Palette: KeepFirst(reader, available, index.seenImageData, index.palette); break;
    case ChunkKind::Transparency: KeepFirst(reader, available, index.seenImageData, index.transparency); break;
    case ChunkKind::Exif: KeepMetadata(reader, available, index.exif, index.seenExif); break;
    case ChunkKind::ColourProfile: KeepMetadata(reader, available, index.colourProfile, index.seenColourProfile); break;
    case ChunkKind::Text:
    case ChunkKind::CompressedText:
    case ChunkKind::UnicodeText: KeepExifText(reader, kind, available, index); break;
    case ChunkKind::End:
    case ChunkKind::Other: break;
    }
}

bool WalkDone(const PNGChunkIndex& index, WalkUntil until)
{
    switch (until) {
    case WalkUntil::Header: return index.hasHeader;
    case WalkUntil::Layout: return index.hasHeader && index.seenImageData;
    case WalkUntil::End: return false;
    }
    return false;
}

// Checks the signature and walks the chunks after it, recording them in
// `index`, until `until` is met, IEND has passed, the input is used up or a
// chunk head is cut short. False when the signature is wrong.
template <class Reader, class ImageDataVisitor>
bool IndexPNGChunks(Reader& reader, PNGChunkIndex& index, WalkUntil until, ImageDataVisitor&& onImageData)
{
    std::array<std::uint8_t, kPNGSignature.size()> signature{};
    if (reader.Read(signature.data(), signature.size()) != signature.size() || signature != kPNGSignature)
        return false;
    for (;;) {
        std::array<std::uint8_t, kPNGChunkHeadSize> head{};
        if (reader.Read(head.data(), head.size()) != head.size())
            return true;
        const auto available =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(ReadBE32(head.data()), reader.Remaining()));
        const std::uint64_t start = reader.Position();
        const ChunkKind kind = ClassifyChunk(head.data() + 4);
        NoteChunk(reader, kind, available, index, onImageData);
        reader.Skip(available - static_cast<std::uint32_t>(reader.Position() - start));
        reader.Skip(kPNGChunkCrcSize);
        if (kind == ChunkKind::End || reader.AtEnd() || WalkDone(index, until))
            return true;
    }
}

// Sample `index` of a row of `depth`-bit samples, packed high bits first.
std::uint32_t SampleAt(const std::uint8_t* row, std::size_t index, std::uint32_t depth)
{
    switch (depth) {
    case 8: return row[index];
    case 16: return (std::uint32_t{row[2 * index]} << 8) | row[2 * index + 1];
    default: {
        const std::size_t bit = index * depth;
        return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    }
    }
}

bool IsValidDepth(std::uint8_t colourType, std::uint8_t depth)
{
    switch (colourType) {
    case kPNGGrey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kPNGPalette: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kPNGRGB:
    case kPNGGreyAlpha:
    case kPNGRGBA: return depth == 8 || depth == 16;
    }
    return false;
}

std::uint32_t SamplesPerPixel(std::uint8_t colourType)
{
    switch (colourType) {
    case kPNGRGB: return 3;
    case kPNGGreyAlpha: return 2;
    case kPNGRGBA: return 4;
    }
    return 1;
}

// Works out the pixel layout from the header, PLTE and tRNS. False, with the
// reason recorded, for anything the decoder refuses before the image data.
bool DescribeLayout(const PNGChunkIndex& index, PNGLayout& layout)
{
    const PNGHeader& header = index.header;
    if (!index.hasHeader)
        return RefuseCall(CodecStatus::BadHeader, "PNG file has no IHDR chunk");
    if (!index.headerComplete)
        return RefuseCall(CodecStatus::Truncated, "PNG IHDR chunk is cut short");
    if (header.compression != 0 || header.filter != 0 || header.interlace > 1)
        return RefuseCall(CodecStatus::Unsupported, "unknown PNG compression, filter or interlace method (" +
                                                        std::to_string(header.compression) + ", " +
                                                        std::to_string(header.filter) + ", " +
                                                        std::to_string(header.interlace) + ")");
    if (!IsValidDepth(header.colourType, header.bitDepth))
        return RefuseCall(CodecStatus::BadHeader, "invalid PNG colour type " + std::to_string(header.colourType) +
                                                      " with bit depth " + std::to_string(header.bitDepth));
    layout.channels = SamplesPerPixel(header.colourType);
    layout.bitsPerPixel = layout.channels * header.bitDepth;
    layout.outputChannels = layout.channels;

    switch (header.colourType) {
    case kPNGPalette:
        if (!index.palette.present || index.palette.length == 0 || index.palette.length % 3 != 0 ||
            index.palette.length > kMaxPaletteBytes) {
            SetCodecFailure(CodecStatus::Corrupt, "PNG palette image without a valid PLTE chunk");
            return false;
        }
        layout.paletteEntries = index.palette.length / 3;
        layout.outputChannels = 3;
        // A tRNS longer than the palette is invalid and, like libpng, ignored.
        if (index.transparency.present && index.transparency.length > 0 &&
            index.transparency.length <= layout.paletteEntries) {
            layout.paletteAlphas = index.transparency.length;
            layout.outputChannels = 4;
        }
        break;
    case kPNGGrey:
    case kPNGRGB:
        layout.colourKey = index.transparency.present && index.transparency.length == 2 * layout.channels;
        if (layout.colourKey) {
            ++layout.outputChannels;
            for (std::uint32_t c = 0; c < layout.channels; ++c)
                layout.keySamples[c] = SampleAt(index.transparency.data.data(), c, 16);
        }
        break;
    default: break;
    }
    return true;
}

std::uint8_t ScaleTo8Bits(std::uint32_t sample, std::uint32_t depth)
{
    if (depth == 16)
        return static_cast<std::uint8_t>(sample >> 8);
    return static_cast<std::uint8_t>(sample * 255 / ((1u << depth) - 1));
}

// Grey of 1, 2 or 4 bits without a colour key, as ExpandRow turns it, with
// the scale hoisted out of the loop: 255 / (2^depth - 1) is a whole number
// at these depths.
void ExpandLowDepthGrey(const std::uint8_t* row, std::uint32_t count, std::uint32_t depth, std::uint8_t* out,
                        std::size_t step)
{
    const std::uint32_t mask = (1u << depth) - 1;
    const std::uint32_t scale = 255 / mask;
    for (std::uint32_t x = 0; x < count; ++x, out += step) {
        const std::size_t bit = std::size_t{x} * depth;
        const std::uint32_t sample = (row[bit / 8] >> (8 - depth - bit % 8)) & mask;
        *out = static_cast<std::uint8_t>(sample * scale);
    }
}

// Turns `count` pixels of a row of the file's samples into output pixels,
// each `step` bytes after the one before. False when a palette index has no
// palette entry.
bool ExpandRow(const std::uint8_t* row, std::uint32_t count, const PNGChunkIndex& index, const PNGLayout& layout,
               std::uint8_t* out, std::size_t step)
{
    const std::uint32_t depth = index.header.bitDepth;
    if (depth < 8 && layout.paletteEntries == 0 && !layout.colourKey) {
        ExpandLowDepthGrey(row, count, depth, out, step);
        return true;
    }
    for (std::uint32_t x = 0; x < count; ++x, out += step) {
        if (layout.paletteEntries > 0) {
            const std::uint32_t entry = SampleAt(row, x, depth);
            if (entry >= layout.paletteEntries)
                return false;
            std::memcpy(out, &index.palette.data[3 * entry], 3);
            if (layout.outputChannels == 4)
                out[3] = entry < layout.paletteAlphas ? index.transparency.data[entry] : 255;
            continue;
        }
        bool matchesKey = layout.colourKey;
        for (std::uint32_t c = 0; c < layout.channels; ++c) {
            const std::uint32_t sample = SampleAt(row, std::size_t{x} * layout.channels + c, depth);
            matchesKey = matchesKey && sample == layout.keySamples[c];
            out[c] = ScaleTo8Bits(sample, depth);
        }
        if (layout.colourKey)
            out[layout.channels] = matchesKey ? 0 : 255;
    }
    return true;
}

// ExpandRow for 16-bit samples kept whole, in the machine's order; a colour
// key adds alpha.
void ExpandWideRow(const std::uint8_t* row, std::uint32_t count, const PNGLayout& layout, std::uint16_t* out,
                   std::size_t step)
{
    for (std::uint32_t x = 0; x < count; ++x, out += step) {
        bool matchesKey = layout.colourKey;
        for (std::uint32_t c = 0; c < layout.channels; ++c) {
            const std::uint32_t sample = SampleAt(row, std::size_t{x} * layout.channels + c, 16);
            matchesKey = matchesKey && sample == layout.keySamples[c];
            out[c] = static_cast<std::uint16_t>(sample);
        }
        if (layout.colourKey)
            out[layout.channels] = matchesKey ? 0 : 0xFFFF;
    }
}

// The Paeth predictor without branches, for the unfilter loops: the same
// choice as PaethPredictor (ties to a, then b), as selects the compiler
// turns into conditional moves.
inline unsigned PaethSelect(unsigned a, unsigned b, unsigned c)
{
    const int pa = std::abs(static_cast<int>(b) - static_cast<int>(c));
    const int pb = std::abs(static_cast<int>(a) - static_cast<int>(c));
    const int pc = std::abs(static_cast<int>(a + b) - 2 * static_cast<int>(c));
    const unsigned nearerOfAB = pa <= pb ? a : b;
    return std::min(pa, pb) <= pc ? nearerOfAB : c;
}

// Undoes one row's filter. `out` may be `in` itself; `prior` is the
// unfiltered row above, all zeros for a pass's first row. `stride` is the
// distance to the byte of the same sample in the pixel on the left: a
// constant for the common pixel sizes, so the loops unroll per pixel.
template <std::size_t FixedStride>
bool UnfilterRowWith(std::uint8_t type, const std::uint8_t* in, const std::uint8_t* prior, std::uint8_t* out,
                     std::size_t rowBytes, std::size_t runtimeStride)
{
    const std::size_t stride = FixedStride != 0 ? FixedStride : runtimeStride;
    const std::size_t lead = std::min(stride, rowBytes); // bytes without a left neighbour
    switch (type) {
    case 0:
        if (out != in)
            std::memcpy(out, in, rowBytes);
        return true;
    case 1:
        if (out != in)
            std::memcpy(out, in, lead);
        for (std::size_t i = lead; i < rowBytes; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + out[i - stride]);
        return true;
    case 2:
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + prior[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < lead; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + prior[i] / 2);
        for (std::size_t i = lead; i < rowBytes; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + ((out[i - stride] + prior[i]) >> 1));
        return true;
    case 4:
        // With no left neighbour the predictor is the byte above.
        for (std::size_t i = 0; i < lead; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + prior[i]);
        for (std::size_t i = lead; i < rowBytes; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + PaethSelect(out[i - stride], prior[i], prior[i - stride]));
        return true;
    }
    return false;
}

bool UnfilterRow(std::uint8_t type, const std::uint8_t* in, const std::uint8_t* prior, std::uint8_t* out,
                 std::size_t rowBytes, std::size_t stride)
{
    switch (stride) {
    case 1: return UnfilterRowWith<1>(type, in, prior, out, rowBytes, stride);
    case 2: return UnfilterRowWith<2>(type, in, prior, out, rowBytes, stride);
    case 3: return UnfilterRowWith<3>(type, in, prior, out, rowBytes, stride);
    case 4: return UnfilterRowWith<4>(type, in, prior, out, rowBytes, stride);
    case 6: return UnfilterRowWith<6>(type, in, prior, out, rowBytes, stride);
    case 8: return UnfilterRowWith<8>(type, in, prior, out, rowBytes, stride);
    default: return UnfilterRowWith<0>(type, in, prior, out, rowBytes, stride);
    }
}

void RecordBadFilter(std::uint64_t row, std::uint8_t type)
{
    SetCodecFailure(CodecStatus::Corrupt,
                    "PNG row " + std::to_string(row) + " has unknown filter type " + std::to_string(type));
}

// Image data that is already 8-bit pixels in their final form needs only unfiltering.
bool NeedsNoExpansion(const PNGHeader& header, const PNGLayout& layout)
{
    return header.interlace == 0 && header.bitDepth == 8 && layout.paletteEntries == 0 && !layout.colourKey;
}

// Takes the filtered rows of every pass in file order, undoes each row's
// filter in place against the row before it and delivers the pixels: to the
// sink row by row or, for an interlaced image, into their places in the
// whole picture (bottom row first).
class PNGRowDecoder {
public:
    // `profiled`, when set, turns rows of 16-bit samples into the output
    // pixels (non-interlaced pictures without a colour key only). With
    // `wideOutput`, 16-bit samples go out whole, two bytes each.
    PNGRowDecoder(const PNGChunkIndex& index, const PNGLayout& layout, ImageRowSink& sink, std::uint8_t* picture,
                  const RowToSrgb& profiled, bool wideOutput)
        : index_(index),
          layout_(layout),
          sink_(sink),
          picture_(picture),
          passes_(PassesOf(index.header)),
          stride_(std::max<std::size_t>(1, layout.bitsPerPixel / 8)),
          copyOnly_(NeedsNoExpansion(index.header, layout)),
          profiled_(profiled),
          wideOutput_(wideOutput),
          zeros_(PackedRowBytes(index.header.width, layout.bitsPerPixel), 0)
    {
        StartPass(0);
    }

    // The bytes of the next filtered row, its filter type byte included; 0
    // once every row came.
    std::size_t NextRowSize() const { return pass_ < passes_.size() ? rowBytes_ + 1 : 0; }

    // Unfilters the next row in place and delivers it; the row given before
    // must still be where it was. False, with the reason recorded, for an
    // unknown filter type or a colour index beyond the palette.
    bool TakeRow(std::uint8_t* row)
    {
        std::uint8_t* samples = row + 1;
        if (!UnfilterRow(row[0], samples, prior_, samples, rowBytes_, stride_)) {
            RecordBadFilter(filteredRow_, row[0]);
            return false;
        }
        prior_ = samples;
        ++filteredRow_;
        if (!Deliver(samples))
            return RefuseCall(CodecStatus::Corrupt, "PNG colour index beyond the palette");
        if (++passRow_ == passHeight_)
            StartPass(pass_ + 1);
        return true;
    }

private:
    // Moves to the first pass from `first` on that has pixels.
    void StartPass(std::size_t first)
    {
        const PNGHeader& header = index_.header;
        for (pass_ = first; pass_ < passes_.size(); ++pass_) {
            const InterlacePass& pass = passes_[pass_];
            passWidth_ = PassExtent(header.width, pass.xStart, pass.xStep);
            passHeight_ = passWidth_ > 0 ? PassExtent(header.height, pass.yStart, pass.yStep) : 0;
            if (passHeight_ > 0)
                break;
        }
        passRow_ = 0;
        rowBytes_ = PackedRowBytes(passWidth_, layout_.bitsPerPixel);
        prior_ = zeros_.data();
    }

    bool Deliver(const std::uint8_t* samples)
    {
        const PNGHeader& header = index_.header;
        const std::size_t outChannels = layout_.outputChannels;
        if (!picture_) {
            std::uint8_t* out = sink_.NextRow();
            if (profiled_)
                profiled_(samples, header.width, out);
            else if (copyOnly_)
                std::memcpy(out, samples, rowBytes_);
            else if (wideOutput_)
                ExpandWideRow(samples, header.width, layout_, reinterpret_cast<std::uint16_t*>(out), outChannels);
            else if (!ExpandRow(samples, header.width, index_, layout_, out, outChannels))
                return false;
            sink_.RowDone();
            return true;
        }
        const InterlacePass& pass = passes_[pass_];
        const std::uint32_t y = pass.yStart + passRow_ * pass.yStep;
        const std::size_t first = ((std::size_t{header.height} - 1 - y) * header.width + pass.xStart) * outChannels;
        if (wideOutput_) {
            ExpandWideRow(samples, passWidth_, layout_, reinterpret_cast<std::uint16_t*>(picture_) + first,
                          pass.xStep * outChannels);
            return true;
        }
        return ExpandRow(samples, passWidth_, index_, layout_, picture_ + first, pass.xStep * outChannels);
    }

    const PNGChunkIndex& index_;
    const PNGLayout& layout_;
    ImageRowSink& sink_;
    std::uint8_t* picture_;
    std::span<const InterlacePass> passes_;
    std::size_t stride_;
    bool copyOnly_;
    const RowToSrgb& profiled_;
    bool wideOutput_;
    std::vector<std::uint8_t> zeros_;
    const std::uint8_t* prior_ = nullptr;
    std::size_t pass_ = 0;
    std::uint32_t passWidth_ = 0;
    std::uint32_t passHeight_ = 0;
    std::uint32_t passRow_ = 0;
    std::size_t rowBytes_ = 0;
    std::uint64_t filteredRow_ = 0;
};

// The zlib stream of a metadata chunk inflated, when it holds at most
// `limit` bytes; empty otherwise, as damaged metadata never stops the picture.
std::vector<std::uint8_t> InflateMetadata(const std::uint8_t* stream, std::size_t streamLength, std::size_t limit)
{
    // Pages of the buffer that inflating does not reach are never touched.
    const std::size_t capacity = std::min<std::uint64_t>(limit, std::uint64_t{streamLength} * kMaxDeflateRatio);
    if (capacity == 0)
        return {};
    std::unique_ptr<std::uint8_t[]> inflated(new std::uint8_t[capacity]);
    const std::size_t produced = InflateBuffer(stream, streamLength, inflated.get(), capacity);
    if (produced == 0) {
        // The picture itself was read: no failure stays behind.
        ClearCodecFailure();
        return {};
    }
    return std::vector<std::uint8_t>(inflated.get(), inflated.get() + produced);
}

// The profile an iCCP chunk holds: a name of 1-79 bytes, its terminating
// zero, compression method 0 and a zlib stream. Empty when any of it is wrong.
std::vector<std::uint8_t> InflateColourProfile(const std::vector<std::uint8_t>& chunk)
{
    const auto nameEnd = std::find(chunk.begin(), chunk.end(), std::uint8_t{0});
    const auto nameLength = nameEnd - chunk.begin();
    if (nameEnd == chunk.end() || nameLength < 1 || nameLength > 79 || chunk.end() - nameEnd < 2 || nameEnd[1] != 0)
        return {};
    const std::size_t streamLength = static_cast<std::size_t>(chunk.end() - nameEnd) - 2;
    return InflateMetadata(&*nameEnd + 2, streamLength, kMaxColourProfileBytes);
}

// The Exif payload of a kept raw profile text chunk: after the keyword and
// its zero, tEXt holds the text; zTXt compression method 0 and the text
// deflated; iTXt a compression flag and method, a language tag and a
// translated keyword (each ending in a zero), then the text, deflated when
// the flag is 1. Empty when any of it is wrong.
std::vector<std::uint8_t> ExifOfRawProfileChunk(ChunkKind kind, const std::vector<std::uint8_t>& chunk)
{
    const std::uint8_t* at = chunk.data();
    const std::uint8_t* const end = at + chunk.size();
    // The keyword, and for iTXt the language tag and translated keyword after the flag and method.
    const auto skipField = [&at, end] {
        at = std::find(at, end, std::uint8_t{0});
        if (at == end)
            return false;
        ++at;
        return true;
    };
    if (!skipField())
        return {};
    bool compressed = kind == ChunkKind::CompressedText;
    if (kind == ChunkKind::UnicodeText) {
        if (end - at < 2 || at[0] > 1 || (at[0] == 1 && at[1] != 0))
            return {};
        compressed = at[0] == 1;
        at += 2;
        if (!skipField() || !skipField())
            return {};
    } else if (compressed && (at == end || *at++ != 0)) {
        return {};
    }
    std::vector<std::uint8_t> inflated;
    if (compressed) {
        inflated = InflateMetadata(at, static_cast<std::size_t>(end - at), kMaxRawProfileTextBytes);
        at = inflated.data();
    }
    const std::size_t textLength = compressed ? inflated.size() : static_cast<std::size_t>(end - at);
    return DecodeRawProfileText(std::string_view(reinterpret_cast<const char*>(at), textLength),
                                kMaxMetadataChunkBytes);
}

// The orientation and capture date of the first eXIf chunk or, without
// one, of the first raw Exif profile text chunk.
void ReadPNGExif(const PNGChunkIndex& index, PictureMetadata& metadata)
{
    const std::vector<std::uint8_t> exif =
        index.exif.empty() ? ExifOfRawProfileChunk(index.exifTextKind, index.exifText) : index.exif;
    metadata.orientation = ReadPrefixedExifOrientation(exif.data(), exif.size());
    metadata.captureDate = ReadPrefixedExifCaptureDate(exif.data(), exif.size());
}

// Checks what the walk found before any image data is inflated: the layout,
// the size bound, and image data that could inflate to the filtered size.
// Returns that size, or 0 with the reason recorded.
std::uint64_t CheckImageData(const PNGChunkIndex& index, PNGLayout& layout, std::uint64_t imageDataSize)
{
    if (!DescribeLayout(index, layout) || !CheckImageSize(index.header.width, index.header.height))
        return 0;
    if (imageDataSize == 0) {
        SetCodecFailure(CodecStatus::Truncated, "PNG file has no image data");
        return 0;
    }
    const std::uint64_t needed = FilteredSize(index.header, layout);
    if (needed / kMaxDeflateRatio > imageDataSize) {
        SetCodecFailure(CodecStatus::Truncated, "PNG image data is far too short for the image size");
        return 0;
    }
    return needed;
}

bool RefuseShortImageData(std::uint64_t produced, std::uint64_t needed)
{
    return RefuseCall(CodecStatus::Corrupt, "PNG image data holds " + std::to_string(produced) + " of the " +
                                                std::to_string(needed) + " bytes the image needs");
}

// 16-bit samples with a profile go through it at 16 bits when a job that
// manages colour gave a converter that can use the profile (which is then
// used up: `metadata` drops it), to 16 bits again with `wideOutput`.
// Interlaced and colour-keyed pictures keep the profile, as the converter
// serves neither layout.
RowToSrgb ChooseProfiledConversion(const PNGHeader& header, const PNGLayout& layout, PictureMetadata& metadata,
                                   bool wideOutput)
{
    ProfileRowConverter* converter = CurrentProfileRowConverter();
    if (!converter || metadata.iccProfile.empty() || header.bitDepth != 16 || header.interlace != 0 ||
        layout.colourKey)
        return {};
    RowToSrgb profiled = converter->Wide16ToSrgb(metadata.iccProfile, layout.channels, true, wideOutput);
    if (profiled)
        metadata.iccProfile.clear();
    return profiled;
}

// Delivers the picture through a PNGRowDecoder that `feedRows` hands every
// filtered row: the rows go to the sink as they are unfiltered, top row
// first, or, for interlaced images, which need every pass, the whole picture
// goes at the end. Records the reason on failure.
template <class FeedRows>
bool DeliverRows(const PNGChunkIndex& index, const PNGLayout& layout, ImageRowSink& sink, const FeedRows& feedRows)
{
    const PNGHeader& header = index.header;
    // Deep samples stay whole for a sink that takes them; the others get
    // each sample's high byte.
    const bool wideOutput = header.bitDepth == 16 && sink.TakesWideSamples();
    const std::uint32_t sampleBytes = wideOutput ? 2 : 1;
    ImageRowHeader rowHeader{header.width, header.height, layout.outputChannels * 8 * sampleBytes};
    rowHeader.wideSamples = wideOutput;
    ReadPNGExif(index, rowHeader.metadata);
    rowHeader.metadata.iccProfile = InflateColourProfile(index.colourProfile);
    const RowToSrgb profiled = ChooseProfiledConversion(header, layout, rowHeader.metadata, wideOutput);
    std::unique_ptr<std::uint8_t[]> picture;
    if (header.interlace != 0)
        picture = AllocatePixels(header.width, header.height, layout.outputChannels * sampleBytes);
    else if (!sink.Begin(rowHeader))
        return false;
    PNGRowDecoder decoder(index, layout, sink, picture.get(), profiled, wideOutput);
    if (!feedRows(decoder))
        return false;
    return !picture || sink.TakeWholePicture(std::move(rowHeader), std::move(picture));
}

// Inflates the joined image data whole with libdeflate (the joined data is
// freed once inflated) and delivers the rows.
bool DeliverInflatedWhole(const PNGChunkIndex& index, const PNGLayout& layout, std::uint64_t needed,
                          LargeBuffer& imageData, std::size_t imageDataSize, ImageRowSink& sink)
{
    LargeBuffer inflated(needed);
    const std::size_t produced = InflateBuffer(imageData.Data(), imageDataSize, inflated.Data(), needed);
    if (produced == 0)
        return false;
    if (produced < needed)
        return RefuseShortImageData(produced, needed);
    imageData.Release();
    return DeliverRows(index, layout, sink, [&inflated](PNGRowDecoder& decoder) {
        std::uint8_t* row = inflated.Data();
        for (std::size_t size = decoder.NextRowSize(); size != 0; row += size, size = decoder.NextRowSize())
            if (!decoder.TakeRow(row))
                return false;
        inflated.Release();
        return true;
    });
}

// Compressed and inflated bytes handled at a time when inflating in pieces.
constexpr std::size_t kInflatePieceBytes = std::size_t{1} << 18;

// Inflates the image data with zlib in pieces as a second walk over the
// chunks reads it, and hands each row to the decoder as soon as it is whole:
// only a piece of the compressed data, a piece of the inflated data and two
// rows are held.
bool DeliverInflatedInPieces(BlockSource& source, const PNGChunkIndex& index, const PNGLayout& layout,
                             std::uint64_t needed, ImageRowSink& sink)
{
    return DeliverRows(index, layout, sink, [&](PNGRowDecoder& decoder) {
        ZlibInflateStream stream(needed);
        std::vector<std::uint8_t> input(kInflatePieceBytes);
        std::vector<std::uint8_t> inflated(kInflatePieceBytes);
        const std::size_t widestRow = 1 + PackedRowBytes(index.header.width, layout.bitsPerPixel);
        std::array<std::vector<std::uint8_t>, 2> rows{std::vector<std::uint8_t>(widestRow),
                                                      std::vector<std::uint8_t>(widestRow)};
        std::size_t current = 0;
        std::size_t filled = 0;
        bool rowsGood = true;
        // Inflates what was supplied and hands over every row it completes.
        const auto drain = [&] {
            for (;;) {
                const std::size_t got = stream.Inflate(inflated.data(), inflated.size());
                for (std::size_t used = 0; used < got && rowsGood;) {
                    const std::size_t rowSize = decoder.NextRowSize();
                    const std::size_t take = std::min(got - used, rowSize - filled);
                    std::memcpy(rows[current].data() + filled, inflated.data() + used, take);
                    filled += take;
                    used += take;
                    if (filled == rowSize) {
                        rowsGood = decoder.TakeRow(rows[current].data());
                        current ^= 1;
                        filled = 0;
                    }
                }
                if (!rowsGood || stream.Ended() || stream.Failed() || (got == 0 && stream.NeedsInput()))
                    return;
            }
        };
        BlockWalker reader(source);
        PNGChunkIndex walked;
        IndexPNGChunks(reader, walked, WalkUntil::End, [&](BlockWalker& chunk, std::uint32_t available) {
            while (available > 0 && rowsGood && !stream.Ended() && !stream.Failed()) {
                const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(available, input.size()));
                const std::uint32_t got = chunk.Read(input.data(), piece);
                stream.Supply(input.data(), got);
                drain();
                if (got < piece)
                    return;
                available -= piece;
            }
        });
        if (!rowsGood || !stream.Finish())
            return false;
        if (stream.Produced() < needed)
            return RefuseShortImageData(stream.Produced(), needed);
        return true;
    });
}

// How the first walk treats the image data, chosen at the first IDAT chunk
// from the IHDR chunk before it: joined for inflating whole; left for a second
// walk that inflates it in pieces, when it inflates to more than the whole
// inflate limit (counting its rows as one pass); or left alone, when the
// header's size is refused anyway. An IDAT chunk before the IHDR chunk is
// joined, as the size is not known yet.
enum class ImageDataWay { Join, InPieces, Ignore };

ImageDataWay ChooseImageDataWay(const PNGChunkIndex& index, std::uint64_t wholeInflateLimit)
{
    if (!index.hasHeader || !index.headerComplete)
        return ImageDataWay::Join;
    const PNGHeader& header = index.header;
    if (header.width == 0 || header.height == 0 ||
        std::uint64_t{header.width} * header.height > ImagePixelLimit())
        return ImageDataWay::Ignore;
    const std::uint32_t bitsPerPixel = header.bitDepth * SamplesPerPixel(header.colourType);
    const std::uint64_t rowSize = 1 + PackedRowBytes(header.width, bitsPerPixel);
    return rowSize > wholeInflateLimit / header.height ? ImageDataWay::InPieces : ImageDataWay::Join;
}

// Walks the chunks of `source` and delivers the rows, the image data
// inflated whole or in pieces as ChooseImageDataWay decides.
bool StreamPng(BlockSource& source, ImageRowSink& sink, std::uint64_t wholeInflateLimit)
{
    PNGChunkIndex index;
    // Image data never exceeds the file; pages never touched are never resident.
    LargeBuffer imageData(static_cast<std::size_t>(source.Size()));
    std::size_t imageDataSize = 0;
    std::optional<ImageDataWay> way;
    BlockWalker reader(source);
    const bool signatureMatches =
        IndexPNGChunks(reader, index, WalkUntil::End, [&](BlockWalker& chunk, std::uint32_t available) {
            if (!way)
                way = ChooseImageDataWay(index, wholeInflateLimit);
            if (*way == ImageDataWay::Join)
                imageDataSize += chunk.Read(imageData.Data() + imageDataSize, available);
        });
    if (!signatureMatches)
        return RefuseCall(CodecStatus::BadHeader, "not a PNG file (wrong signature)");
    PNGLayout layout;
    const bool joined = way.value_or(ImageDataWay::Join) == ImageDataWay::Join;
    const std::uint64_t needed = CheckImageData(index, layout, joined ? imageDataSize : index.imageDataTotal);
    if (needed == 0)
        return false;
    if (!joined)
        return DeliverInflatedInPieces(source, index, layout, needed, sink);
    return DeliverInflatedWhole(index, layout, needed, imageData, imageDataSize, sink);
}

} // namespace

std::unique_ptr<std::uint8_t[]> UnfilterPNGRows(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel,
                                                const std::uint8_t* filtered)
{
    auto pixels = AllocatePixels(width, height, bytesPerPixel);
    const std::size_t rowBytes = std::size_t{width} * bytesPerPixel;
    const std::vector<std::uint8_t> zeros(rowBytes, 0);
    const std::uint8_t* prior = zeros.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* span = filtered + (rowBytes + 1) * y;
        std::uint8_t* out = pixels.get() + rowBytes * (height - 1 - y);
        if (!UnfilterRow(span[0], span + 1, prior, out, rowBytes, bytesPerPixel)) {
            RecordBadFilter(y, span[0]);
            return nullptr;
        }
        prior = out;
    }
    return pixels;
}

LoadedImage DecodePNG(const std::uint8_t* bytes, std::size_t size)
{
    return DecodePNG(bytes, size, kPNGWholeInflateLimit);
}

LoadedImage DecodePNG(const std::uint8_t* bytes, std::size_t size, std::uint64_t wholeInflateLimit)
{
    return ReadWholeImage([=](ImageRowSink& sink) {
        BlockSource source(bytes, size);
        return StreamPng(source, sink, wholeInflateLimit);
    });
}

LoadedImage LoadPNG(const std::string& path)
{
    return ReadWholeImage([&path](ImageRowSink& sink) { return ReadPNGRows(path, sink); });
}

bool ReadPNGRows(const std::string& path, ImageRowSink& sink)
{
    BlockSource file(path);
    if (!file.IsOpen())
        return false;
    return StreamPng(file, sink, kPNGWholeInflateLimit);
}

bool ReadPNGHeader(const std::string& path, PNGHeader& header)
{
    FileReader reader(path);
    PNGChunkIndex index;
    if (!reader.IsOpen() || !IndexPNGChunks(reader, index, WalkUntil::Header, [](FileReader&, std::uint32_t) {}) ||
        !index.headerComplete)
        return false;
    header = index.header;
    return true;
}

int GetPNGWidth(const std::string& path)
{
    PNGHeader header;
    return ReadPNGHeader(path, header) && header.width <= INT_MAX ? static_cast<int>(header.width) : -1;
}

int GetPNGHeight(const std::string& path)
{
    PNGHeader header;
    return ReadPNGHeader(path, header) && header.height <= INT_MAX ? static_cast<int>(header.height) : -1;
}

int GetPNGBitsPerPixel(const std::string& path)
{
    FileReader reader(path);
    PNGChunkIndex index;
    PNGLayout layout;
    if (!reader.IsOpen() || !IndexPNGChunks(reader, index, WalkUntil::Layout, [](FileReader&, std::uint32_t) {}) ||
        !DescribeLayout(index, layout))
        return -1;
    return static_cast<int>(layout.outputChannels * 8);
}
