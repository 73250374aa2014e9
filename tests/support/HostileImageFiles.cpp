/*
 * Builds small TIFF and JPEG files in memory whose headers ask for far more than their data holds,
 * or for a form to be refused, and pairs each with a status and a text. The TIFFs are written
 * field by field: StripTiff and TiledTiff choose the directory entries and MakeTiff lays them out.
 * The JPEGs are really compressed by libjpeg at 16 x 16, and then the size in their frame header
 * is overwritten.
 */
#include "support/HostileImageFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One directory entry holding a single SHORT (type 3) or LONG (type 4).
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;
    // For a SHORT only the low 16 bits reach the file.
    std::uint32_t value;
};

constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
// Where the data of every made TIFF starts: right after the 8-byte header.
constexpr std::uint32_t kDataOffset = 8;

void Append16(Bytes& bytes, std::uint16_t value)
{
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)});
}

void Append32(Bytes& bytes, std::uint32_t value)
{
    Append16(bytes, static_cast<std::uint16_t>(value));
    Append16(bytes, static_cast<std::uint16_t>(value >> 16));
}

// A little-endian TIFF: header, `dataBytes` bytes of data at kDataOffset,
// then one directory of `entries` (sorted by tag, as the format wants).
Bytes MakeTiff(std::vector<TiffEntry> entries, std::size_t dataBytes)
{
    // Sorting here lets callers list and add entries in any order.
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    // "II" marks little-endian byte order and 42 is the TIFF signature; the offset of the
    // directory follows.
    Bytes file{'I', 'I', 42, 0};
    // The directory comes straight after the data: 64 bytes of data put it at 8 + 64 = 72.
    Append32(file, static_cast<std::uint32_t>(kDataOffset + dataBytes));
    // The data is a filler pattern, not a compressed picture; the byte value wraps at 256, so i =
    // 37 gives 259 - 256 = 3.
    for (std::size_t i = 0; i < dataBytes; ++i)
        file.push_back(static_cast<std::uint8_t>(i * 7));
    Append16(file, static_cast<std::uint16_t>(entries.size()));
    for (const TiffEntry& entry : entries) {
        // An entry takes 12 bytes: tag and type of 2 each, then a count and a value of 4 each. The
        // count is 1 throughout, so the value sits in the entry itself and not elsewhere in the
        // file.
        Append16(file, entry.tag);
        Append16(file, entry.type);
        Append32(file, 1);
        if (entry.type == kShort) {
            // A SHORT takes the first two bytes of the value field, and the zero pads it to four
            // so that the next entry stays aligned.
            Append16(file, static_cast<std::uint16_t>(entry.value));
            Append16(file, 0);
        } else {
            Append32(file, entry.value);
        }
    }
    Append32(file, 0); // no next directory
    return file;
}

// TIFF tags, as numbers so this file needs no libtiff.
enum : std::uint16_t {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kPlanarConfig = 284,
    kTileWidth = 322,
    kTileLength = 323,
    kTileOffsets = 324,
    kTileByteCounts = 325,
};
constexpr std::uint32_t kDeflate = 8;
constexpr std::uint32_t kRgb = 2;

// An RGB deflate image of width x height in one strip of `dataBytes` bytes,
// with `changes` replacing or adding entries.
Bytes StripTiff(std::uint32_t width, std::uint32_t height, std::size_t dataBytes, const std::vector<TiffEntry>& changes)
{
    std::vector<TiffEntry> entries = {
        {kImageWidth, kLong, width},      {kImageLength, kLong, height},
        {kBitsPerSample, kShort, 8},      {kCompression, kShort, kDeflate},
        {kPhotometric, kShort, kRgb},     {kStripOffsets, kLong, kDataOffset},
        {kSamplesPerPixel, kShort, 3},    {kRowsPerStrip, kLong, height},
        {kStripByteCounts, kLong, static_cast<std::uint32_t>(dataBytes)},
        {kPlanarConfig, kShort, 1},
    };
    // A change replaces the whole entry, type included, so a tag is not listed twice. One with a
    // new tag goes at the end, and MakeTiff sorts it into place.
    for (const TiffEntry& change : changes) {
        auto same = std::find_if(entries.begin(), entries.end(), [&](const TiffEntry& e) { return e.tag == change.tag; });
        if (same != entries.end())
            *same = change;
        else
            entries.push_back(change);
    }
    return MakeTiff(entries, dataBytes);
}

// A 16 x 16 RGB deflate image stored as one tile of tileWidth x tileLength.
Bytes TiledTiff(std::uint32_t tileWidth, std::uint32_t tileLength)
{
    // Also written as the tile's byte count, so offset and length are true and only the tile's
    // dimensions can be out of proportion.
    const std::size_t dataBytes = 64;
    return MakeTiff({{kImageWidth, kLong, 16},
                     {kImageLength, kLong, 16},
                     {kBitsPerSample, kShort, 8},
                     {kCompression, kShort, kDeflate},
                     {kPhotometric, kShort, kRgb},
                     {kSamplesPerPixel, kShort, 3},
                     {kPlanarConfig, kShort, 1},
                     {kTileWidth, kLong, tileWidth},
                     {kTileLength, kLong, tileLength},
                     {kTileOffsets, kLong, kDataOffset},
                     {kTileByteCounts, kLong, dataBytes}},
                    dataBytes);
}

// The offset of the first frame header's height field (SOF0-SOF15 but for
// DHT, JPG and DAC, which share the range).
std::size_t FrameSizeOffset(const Bytes& file)
{
    // Skips the two-byte start-of-image marker.
    std::size_t at = 2;
    while (at + 4 < file.size()) {
        const std::uint8_t marker = file[at + 1];
        // The height follows the marker (2 bytes), the segment length (2) and the sample precision
        // (1), hence 5 bytes on.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return at + 5;
        // The big-endian length counts its own two bytes but not the marker's. A segment of length
        // 16 at offset 2 is therefore followed by one at 2 + 2 + 16 = 20.
        at += 2 + (std::size_t{file[at + 2]} << 8 | file[at + 3]);
    }
    // Zero can stand for "not found" because a real result is at least 2 + 5 = 7.
    return 0;
}

} // namespace

Bytes JpegDeclaringSize(JpegCoding coding, std::uint16_t width, std::uint16_t height)
{
    constexpr JDIMENSION side = 16;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before jpeg_create_compress, which already reports
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    // With a null buffer and size 0, libjpeg allocates the memory itself and leaves it to the
    // caller to free.
    jpeg_mem_dest(&info, &output, &outputSize);
    info.image_width = side;
    info.image_height = side;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // This needs the input colour space and resets the coding choices, so progression and
    // arithmetic coding are set after it.
    jpeg_set_defaults(&info);
    if (coding == JpegCoding::Progressive || coding == JpegCoding::ArithmeticProgressive)
        jpeg_simple_progression(&info);
    info.arith_code = coding == JpegCoding::Arithmetic || coding == JpegCoding::ArithmeticProgressive;
    jpeg_start_compress(&info, TRUE);
    Bytes row(side * 3);
    // jpeg_write_scanlines advances next_scanline, which ends the loop after 16 rows.
    while (info.next_scanline < side) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<std::uint8_t>(i * 5 + info.next_scanline * 9);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Pointer and size are final only after jpeg_finish_compress, and the bytes are copied out
    // before the buffer is freed.
    Bytes file(output, output + outputSize);
    std::free(output);
    const std::size_t at = FrameSizeOffset(file);
    if (at == 0)
        return {};
    // Height comes before width, each high byte first: 60000 is 0xEA60, stored as EA 60. The coded
    // data still describes 16 x 16 pixels.
    file[at] = static_cast<std::uint8_t>(height >> 8);
    file[at + 1] = static_cast<std::uint8_t>(height);
    file[at + 2] = static_cast<std::uint8_t>(width >> 8);
    file[at + 3] = static_cast<std::uint8_t>(width);
    return file;
}

std::vector<HostileImageFile> HostileImageFiles()
{
    // It fits the 16-bit field and stays below libjpeg's own limit of 65500 per side, yet gives
    // 3.6 billion pixels.
    constexpr std::uint16_t huge = 60000;
    // The two past-the-end TIFFs declare a modest 16 x 16 picture, so only the strip's place or
    // length is wrong. Each file is 198 bytes: 72 before the directory, 2 for the entry count, 10
    // entries of 12, and 4 for the next offset. The bad offset plus 64 is 0x7FFFFF40, which does
    // not overflow even a signed 32-bit sum.
    return {
        // 1600 x 1600 pixels of 65535 samples: about 170 GB for one strip.
        {"samples-65535.tif", StripTiff(1600, 1600, 600, {{kSamplesPerPixel, kShort, 65535}}),
         CodecStatus::Unsupported, "65535 samples per pixel"},
        {"bits-64.tif", StripTiff(16, 16, 64, {{kBitsPerSample, kShort, 64}}), CodecStatus::Unsupported,
         "64 bits per sample"},
        // One tile of 2^32 pixels for a 16 x 16 image.
        {"tile-65536.tif", TiledTiff(65536, 65536), CodecStatus::TooLarge, "tile of 65536 x 65536"},
        {"strip-bytes-past-end.tif", StripTiff(16, 16, 64, {{kStripByteCounts, kLong, 0x7FFFFFFF}}),
         CodecStatus::Truncated, "past the end of the file"},
        {"strip-offset-past-end.tif", StripTiff(16, 16, 64, {{kStripOffsets, kLong, 0x7FFFFF00}}),
         CodecStatus::Truncated, "past the end of the file"},
        {"progressive-60000.jpg", JpegDeclaringSize(JpegCoding::Progressive, huge, huge), CodecStatus::TooLarge,
         "60000 x 60000"},
        {"arithmetic-60000.jpg", JpegDeclaringSize(JpegCoding::Arithmetic, huge, huge), CodecStatus::TooLarge,
         "60000 x 60000"},
        {"arithmetic-progressive-60000.jpg", JpegDeclaringSize(JpegCoding::ArithmeticProgressive, huge, huge),
         CodecStatus::TooLarge, "60000 x 60000"},
        {"baseline-60000.jpg", JpegDeclaringSize(JpegCoding::Baseline, huge, huge), CodecStatus::TooLarge,
         "60000 x 60000"},
    };
}
