/*
 * Builds JPEG, PNG and TIFF bytes that carry an Exif orientation or an ICC profile, and works out
 * the picture a viewer should then show. For JPEG and PNG, the project's own writer makes a plain
 * file at a scratch path, its bytes are read back, and finished segments or chunks are spliced in
 * at a fixed offset near the start. For TIFF, libtiff writes the tags together with the pixels.
 * The Exif builders give only the TIFF-structured block, and the JPEG and PNG builders add the
 * wrapping their format needs. DisplayedFromStored touches no file.
 */
#include "support/PhotoFixtures.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include <tiffio.h>

#include "formats/ByteOrder.h"
#include "formats/Crc32.h"
#include "formats/Jpeg.h"
#include "formats/PngEncoder.h"
#include "formats/ZlibBuffer.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file name of its own in the system's temporary folder.
std::string ScratchPath(const char* extension)
{
    // The process id keeps test executables running at the same time apart, and the counter keeps
    // calls within one process apart.
    static int counter = 0;
    return (std::filesystem::temp_directory_path() /
            ("plavenor-photo-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + extension))
        .string();
}

// What a writer put at a scratch path, the file removed.
template <typename Write>
Bytes WrittenBytes(const char* extension, const Write& write)
{
    const std::string path = ScratchPath(extension);
    // A write that reports failure ends the test with an exception, so a builder never goes on to
    // splice metadata into a missing file.
    if (!write(path))
        throw std::runtime_error("cannot write test file " + path);
    Bytes bytes = ReadBytes(path);
    std::filesystem::remove(path);
    return bytes;
}

void AppendBE16(Bytes& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void AppendBE32(Bytes& bytes, std::uint32_t value)
{
    std::uint8_t field[4];
    WriteBE32(field, value);
    bytes.insert(bytes.end(), field, field + 4);
}

// A JPEG marker segment: FF, the marker, the length (itself included), data.
Bytes Segment(std::uint8_t marker, const Bytes& data)
{
    Bytes segment{0xFF, marker};
    // The length field is 16 bits and counts its own two bytes, so `data` may hold at most 65533
    // bytes; 10 bytes of data are stored as length 12.
    AppendBE16(segment, static_cast<std::uint16_t>(data.size() + 2));
    segment.insert(segment.end(), data.begin(), data.end());
    return segment;
}

Bytes PngChunk(const char* type, const Bytes& data)
{
    Bytes chunk;
    AppendBE32(chunk, static_cast<std::uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length field, so the first 4 bytes are
    // skipped.
    const Crc32 crc;
    AppendBE32(chunk, crc.Update(0, chunk.data() + 4, chunk.size() - 4));
    return chunk;
}

} // namespace

Bytes ExifPayload(std::uint16_t value, bool bigEndian)
{
    Bytes payload;
    const auto put16 = [&](std::uint16_t v) {
        if (bigEndian)
            AppendBE16(payload, v);
        else {
            payload.push_back(static_cast<std::uint8_t>(v));
            payload.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    };
    // The half written first is the high one in big-endian order and the low one in little-endian
    // order; put16 then orders the bytes within each half. The value 8 becomes 00 00 00 08 or 08
    // 00 00 00.
    const auto put32 = [&](std::uint32_t v) {
        put16(static_cast<std::uint16_t>(bigEndian ? v >> 16 : v));
        put16(static_cast<std::uint16_t>(bigEndian ? v : v >> 16));
    };
    payload.push_back(bigEndian ? 'M' : 'I');
    payload.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put32(8);      // IFD0 right after the header
    put16(1);      // one entry
    put16(0x0112); // Orientation
    put16(3);      // SHORT
    put32(1);
    // A SHORT sits in the first two bytes of the 4-byte value field in both byte orders, with
    // padding after it. A single put32 would move it to the last two bytes in a big-endian
    // payload.
    put16(value);
    put16(0);
    put32(0); // no next IFD
    return payload;
}

Bytes ExifPayloadWithCaptureDate(std::uint16_t orientation, const std::string& dateTime, bool bigEndian)
{
    Bytes payload = ExifPayload(orientation, bigEndian);
    // Overwrites two bytes already in the payload, which lets the entry count be patched; put16
    // below grows the payload first and then uses this too.
    const auto at16 = [&](std::size_t offset, std::uint16_t v) {
        payload[offset] = static_cast<std::uint8_t>(bigEndian ? v >> 8 : v);
        payload[offset + 1] = static_cast<std::uint8_t>(bigEndian ? v : v >> 8);
    };
    const auto put16 = [&](std::uint16_t v) {
        payload.resize(payload.size() + 2);
        at16(payload.size() - 2, v);
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(static_cast<std::uint16_t>(bigEndian ? v >> 16 : v));
        put16(static_cast<std::uint16_t>(bigEndian ? v : v >> 16));
    };
    // IFD0 gets a second entry, the Exif IFD pointer, in place of its
    // next-IFD link; the Exif IFD and the date follow.
    payload.resize(payload.size() - 4);
    at16(8, 2);
    // Offsets count from the start of the payload: the header (8), the entry count (2), two
    // entries of 12 and the next-IFD link (4) put the Exif IFD at 38.
    const std::uint32_t exifIfd = 8 + 2 + 2 * 12 + 4;
    put16(0x8769);
    put16(4); // LONG
    put32(1);
    put32(exifIfd);
    put32(0); // no next IFD
    put16(1);
    put16(0x9003); // DateTimeOriginal
    put16(2);      // ASCII
    put32(20);
    // The 20 bytes of text don't fit in the value field, so it holds their offset: past the Exif
    // IFD's count, its one entry and its link, 38 + 2 + 12 + 4 = 56. That is where the date is
    // appended below, so nothing may be put in between.
    put32(exifIfd + 2 + 12 + 4);
    put32(0);
    payload.insert(payload.end(), dateTime.begin(), dateTime.end());
    payload.push_back(0);
    return payload;
}

Bytes TaggedJpeg(const CImage& image, const Bytes& exif, const Bytes& profile, std::size_t pieceSize)
{
    Bytes plain = WrittenBytes(".jpg", [&](const std::string& path) {
        return SaveJPEG(path, image.GetWidth(), image.GetHeight(), image.GetBitsPerPixel(), image.GetData(), 95);
    });
    Bytes inserted;
    if (!exif.empty()) {
        Bytes data{'E', 'x', 'i', 'f', 0, 0};
        data.insert(data.end(), exif.begin(), exif.end());
        const Bytes segment = Segment(0xE1, data);
        inserted.insert(inserted.end(), segment.begin(), segment.end());
    }
    // Rounds up, and gives 0 for an empty profile so that no APP2 segment is made. A profile of
    // 150000 bytes in pieces of 60000 makes 3, the last one 30000 bytes long. `pieceSize` must not
    // be 0, and the 14 bytes put before each piece count towards the segment's 65533.
    const std::size_t pieces = (profile.size() + pieceSize - 1) / pieceSize;
    for (std::size_t i = 0; i < pieces; ++i) {
        Bytes data{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
        // Pieces are numbered from 1, and each also carries the total. Both are single bytes, so a
        // profile may be split into at most 255 pieces.
        data.push_back(static_cast<std::uint8_t>(i + 1));
        data.push_back(static_cast<std::uint8_t>(pieces));
        const auto begin = profile.begin() + static_cast<std::ptrdiff_t>(i * pieceSize);
        data.insert(data.end(), begin, begin + static_cast<std::ptrdiff_t>(std::min(pieceSize, profile.size() - i * pieceSize)));
        const Bytes segment = Segment(0xE2, data);
        inserted.insert(inserted.end(), segment.begin(), segment.end());
    }
    // Right after SOI.
    plain.insert(plain.begin() + 2, inserted.begin(), inserted.end());
    return plain;
}

Bytes TaggedPng(const CImage& image, const Bytes& exif, const Bytes& profile)
{
    Bytes plain = WrittenBytes(".png", [&](const std::string& path) {
        return SavePNG(path, image.GetWidth(), image.GetHeight(), image.GetBitsPerPixel(), image.GetData());
    });
    Bytes inserted;
    if (!exif.empty()) {
        const Bytes chunk = PngChunk("eXIf", exif);
        inserted.insert(inserted.end(), chunk.begin(), chunk.end());
    }
    if (!profile.empty()) {
        // An iCCP chunk starts with a profile name, its NUL and the compression method, where 0
        // means deflate; the zlib stream follows.
        Bytes data{'t', 'e', 's', 't', 0, 0};
        Bytes stream(DeflateBufferBound(profile.size()));
        // The buffer is first sized for the worst case, then cut to the length really produced, so
        // no unused bytes end up in the chunk.
        stream.resize(DeflateBuffer(stream.data(), stream.size(), profile.data(), profile.size(), 9));
        data.insert(data.end(), stream.begin(), stream.end());
        const Bytes chunk = PngChunk("iCCP", data);
        inserted.insert(inserted.end(), chunk.begin(), chunk.end());
    }
    // Signature (8) and IHDR (4 + 4 + 13 + 4).
    plain.insert(plain.begin() + 33, inserted.begin(), inserted.end());
    return plain;
}

Bytes TaggedTiff(const CImage& image, std::uint16_t orientation, const Bytes& profile)
{
    return WrittenBytes(".tif", [&](const std::string& path) {
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        if (!tiff)
            return false;
        const std::uint32_t channels = image.GetChannels();
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.GetWidth());
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.GetHeight());
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // The whole picture goes into one strip.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.GetHeight());
        // A fourth sample has to be declared as an extra one, because RGB photometric accounts for
        // only three; here it is alpha not multiplied into the colours.
        if (channels == 4) {
            const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (orientation != 0)
            TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
        if (!profile.empty())
            TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()), profile.data());
        bool written = true;
        // TIFF rows run top-down, CImage rows bottom-up.
        for (std::uint32_t row = 0; row < image.GetHeight() && written; ++row) {
            // The row is copied because libtiff takes a non-const buffer while the image is const.
            // With a height of 4, file row 0 comes from buffer row 3.
            Bytes line(image.PixelAt(0, image.GetHeight() - 1 - row),
                       image.PixelAt(0, image.GetHeight() - 1 - row) + std::size_t{image.GetWidth()} * channels);
            written = TIFFWriteScanline(tiff, line.data(), row, 0) == 1;
        }
        // Runs after a failed scanline as well, so the handle is released before WrittenBytes sees
        // the result.
        TIFFClose(tiff);
        return written;
    });
}

// The path is absolute, so the profile comes from the machine running the tests and not from the
// test data folder.
Bytes FreeIccProfile(const std::string& name) { return ReadBytes("/usr/share/color/icc/" + name); }

CImage DisplayedFromStored(const CImage& stored, std::uint8_t orientation)
{
    // Where stored row 0 and stored column 0 are shown.
    enum Side { Top, Bottom, Left, Right };
    struct Placement {
        Side row0;
        Side column0;
    };
    // Indexed by the orientation value itself. Entry 0 only fills the gap and equals entry 1, the
    // upright case, which values above 8 also use.
    static const Placement kPlacements[9] = {{Top, Left},     {Top, Left},    {Top, Right},
                                             {Bottom, Right}, {Bottom, Left}, {Left, Top},
                                             {Right, Top},    {Right, Bottom}, {Left, Bottom}};
    const Placement placement = kPlacements[orientation <= 8 ? orientation : 1];
    const std::uint32_t width = stored.GetWidth();
    const std::uint32_t height = stored.GetHeight();
    // When stored row 0 is shown as a column, stored rows become columns, so width and height
    // change places.
    const bool sideways = placement.row0 == Left || placement.row0 == Right;
    const std::uint32_t shownWidth = sideways ? height : width;
    const std::uint32_t shownHeight = sideways ? width : height;
    CImage shown;
    shown.Allocate(shownWidth, shownHeight, stored.GetChannels());
    for (std::uint32_t row = 0; row < height; ++row)
        for (std::uint32_t column = 0; column < width; ++column) {
            std::uint32_t x = 0;
            std::uint32_t y = 0;
            if (sideways) {
                // Orientation 6 shows row 0 on the right and column 0 at the top. A stored 4 x 3
                // picture becomes 3 x 4: its top left pixel (column 0, row 0) lands at x = 3 - 1 -
                // 0 = 2, y = 0, the top right, and its bottom right pixel (column 3, row 2) at x =
                // 0, y = 3, the bottom left.
                x = placement.row0 == Left ? row : shownWidth - 1 - row;
                y = placement.column0 == Top ? column : shownHeight - 1 - column;
            } else {
                y = placement.row0 == Top ? row : shownHeight - 1 - row;
                x = placement.column0 == Left ? column : shownWidth - 1 - column;
            }
            // Top-down coordinates into the bottom-up CImage rows.
            std::memcpy(shown.PixelAt(x, shownHeight - 1 - y), stored.PixelAt(column, height - 1 - row),
                        stored.GetBytesPerPixel());
        }
    return shown;
}
