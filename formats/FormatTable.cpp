/*
 * Keeps one table row per image format, with its names and its load, size and save functions, and
 * finds rows by id, by file name or by the first bytes of a file. For reading, content is asked
 * first and the name only settles what content leaves open; for writing, the name alone decides.
 * The lookups return pointers into the static table, or null when nothing fits, so callers never
 * free them. The last two functions tell a writer how many channels to supply and whether metadata
 * can go along.
 */
#include "formats/FormatTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "formats/Bmp.h"
#include "formats/FileBytes.h"
#include "formats/Gif.h"
#include "formats/Heif.h"
#include "formats/JpegXl.h"
#include "formats/Raw.h"
#include "formats/RawSignature.h"
#include "formats/Tga.h"
#include "formats/Jpeg.h"
#include "formats/Tiff.h"
#include "formats/WebP.h"
#include "formats/PngDecoder.h"
#include "formats/PngEncoder.h"

namespace {

// The table stores one type of save function, with a quality at the end. This adapter and the next
// three drop that argument for savers that take none.
bool SaveBMPEntry(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                  const std::uint8_t* pixels, int)
{
    return SaveBMP(path, width, height, bitsPerPixel, pixels);
}

bool SaveTIFFEntry(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                   const std::uint8_t* pixels, int)
{
    return SaveTIFF(path, width, height, bitsPerPixel, pixels);
}

bool SavePNGEntry(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                  const std::uint8_t* pixels, int)
{
    return SavePNG(path, width, height, bitsPerPixel, pixels);
}

bool SaveTGAEntry(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                  const std::uint8_t* pixels, int)
{
    return SaveTGA(path, width, height, bitsPerPixel, pixels);
}

// One quality number feeds two arguments: from kLosslessQuality up, the last one is true as well.
bool SaveWEBPEntry(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                   const std::uint8_t* pixels, int quality)
{
    return SaveWEBP(path, width, height, bitsPerPixel, pixels, quality, quality >= kLosslessQuality);
}

// Fixed search order: the first row whose text occurs in a name wins.
const ImageFormat kFormats[] = {
    {ImageFormatId::Jpeg, "JPEG", {"jpg", "jpeg"}, {".jpg", ".jpeg"}, LoadJPEG, nullptr, GetJPEGWidth, GetJPEGHeight,
     GetJPEGBitsPerPixel, 0, SaveJPEG},
    {ImageFormatId::Bmp, "BMP", {"bmp", nullptr}, {".bmp", nullptr}, LoadBMP, ReadBMPRows, GetBMPWidth, GetBMPHeight, GetBMPBitsPerPixel, 0,
     SaveBMPEntry},
    {ImageFormatId::Png, "PNG", {"png", nullptr}, {".png", nullptr}, LoadPNG, ReadPNGRows, GetPNGWidth, GetPNGHeight, GetPNGBitsPerPixel, 0,
     SavePNGEntry},
    {ImageFormatId::Tga, "TGA", {"tga", nullptr}, {".tga", nullptr}, LoadTGA, ReadTGARows, GetTGAWidth, GetTGAHeight, GetTGABitsPerPixel, 0,
     SaveTGAEntry},
    {ImageFormatId::Tiff, "TIFF", {"tif", "tiff"}, {".tif", nullptr}, LoadTIFF, ReadTIFFRows, GetTIFFWidth, GetTIFFHeight, nullptr, 32,
     SaveTIFFEntry},
    {ImageFormatId::Heic, "HEIC", {"heic", "heif"}, {".heic", ".heif"}, LoadHEIF, nullptr, GetHEIFWidth, GetHEIFHeight,
     GetHEIFBitsPerPixel, 0, nullptr},
    {ImageFormatId::Avif, "AVIF", {"avif", nullptr}, {".avif", nullptr}, LoadHEIF, nullptr, GetHEIFWidth, GetHEIFHeight,
     GetHEIFBitsPerPixel, 0, SaveAVIF},
    {ImageFormatId::WebP, "WebP", {"webp", nullptr}, {".webp", nullptr}, LoadWEBP, nullptr, GetWEBPWidth, GetWEBPHeight,
     GetWEBPBitsPerPixel, 0, SaveWEBPEntry},
    {ImageFormatId::JpegXl, "JPEG XL", {"jxl", nullptr}, {".jxl", nullptr}, LoadJXL, ReadJXLRows, GetJXLWidth, GetJXLHeight,
     GetJXLBitsPerPixel, 0, nullptr},
    {ImageFormatId::Gif, "GIF", {"gif", nullptr}, {".gif", nullptr}, LoadGIF, ReadGIFRows, GetGIFWidth, GetGIFHeight,
     GetGIFBitsPerPixel, 0, nullptr},
    {ImageFormatId::Raw, "RAW",
     {"dng", "cr2", "cr3", "nef", "nrw", "arw", "srf", "sr2", "orf", "raf", "rw2", "pef", "srw", "x3f", "3fr", "iiq",
      "rwl", "erf", "kdc", "dcr", "mrw"},
     {nullptr, nullptr}, LoadRAW, nullptr, GetRAWWidth, GetRAWHeight, GetRAWBitsPerPixel, 0, nullptr},
};

// The brands of an ISO media "ftyp" box (its major brand, at byte 8) that
// name a HEIF image: AV1-coded ones are AVIF, the others HEIC.
bool IsBrand(const std::uint8_t* head, std::size_t size, std::initializer_list<const char*> brands)
{
    // Twelve bytes cover the box type at 4 to 7 and the major brand at 8 to 11. Each brand passed
    // in must have four characters, since memcmp reads that many.
    if (size < 12 || std::memcmp(head + 4, "ftyp", 4) != 0)
        return false;
    for (const char* brand : brands)
        if (std::memcmp(head + 8, brand, 4) == 0)
            return true;
    return false;
}

// The cast matters for names with non-ASCII bytes: where char is signed they are negative, and
// tolower is undefined for such values.
char LowerAscii(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// An empty needle is found in any non-empty name, so unused text slots in the table must be null,
// not "".
bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), [](char a, char b) {
               return LowerAscii(a) == LowerAscii(b);
           }) != haystack.end();
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

} // namespace

std::span<const ImageFormat> ImageFormats() { return kFormats; }

const ImageFormat* FindImageFormat(ImageFormatId id)
{
    for (const ImageFormat& format : kFormats)
        if (format.id == id)
            return &format;
    return nullptr;
}

// Row order decides, not the position in the name: "a.png.bmp" gives Bmp because its row comes
// before Png.
const ImageFormat* FindFormatBySearchText(std::string_view name)
{
    for (const ImageFormat& format : kFormats)
        for (const char* text : format.searchTexts)
            if (text && ContainsIgnoringCase(name, text))
                return &format;
    return nullptr;
}

const ImageFormat* FindFormatByExtension(std::string_view name)
{
    // The directory part is cut off before looking for the dot, so "photos.jpg/scan" has no
    // extension. Both kinds of slash count as separators.
    const std::size_t slash = name.find_last_of("/\\");
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = file.find_last_of('.');
    if (dot == std::string_view::npos)
        return nullptr;
    // "scan." yields an empty extension, which matches no row.
    const std::string_view extension = file.substr(dot + 1);
    for (const ImageFormat& format : kFormats)
        for (const char* known : format.extensions)
            if (known && EqualsIgnoringCase(extension, known))
                return &format;
    return nullptr;
}

// Judges by content alone. A camera file that starts like a TIFF comes out as Tiff here, and
// FindFormatForReading sorts it out afterwards. Tga has no test, so such files have to be
// recognised by name.
const ImageFormat* FindFormatBySignature(const std::uint8_t* head, std::size_t size)
{
    auto startsWith = [&](std::initializer_list<std::uint8_t> signature) {
        // The size test comes first, so a head shorter than the signature does not match and is
        // not read past its end.
        return size >= signature.size() && std::equal(signature.begin(), signature.end(), head);
    };
    // Every branch below either sets this or returns; a new branch must do the same.
    ImageFormatId id;
    if (startsWith({0xFF, 0xD8, 0xFF}))
        id = ImageFormatId::Jpeg;
    else if (startsWith({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        id = ImageFormatId::Png;
    else if (startsWith({'B', 'M'}))
        id = ImageFormatId::Bmp;
    else if (startsWith({'I', 'I', '*', 0}) || startsWith({'M', 'M', 0, '*'}))
        id = ImageFormatId::Tiff;
    else if (IsBrand(head, size, {"avif", "avis"}))
        id = ImageFormatId::Avif;
    else if (IsBrand(head, size, {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"}))
        id = ImageFormatId::Heic;
    else if (startsWith({'R', 'I', 'F', 'F'}) && size >= 12 && std::memcmp(head + 8, "WEBP", 4) == 0)
        id = ImageFormatId::WebP;
    else if (startsWith({0xFF, 0x0A}) ||
             startsWith({0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}))
        id = ImageFormatId::JpegXl;
    else if (startsWith({'G', 'I', 'F', '8', '7', 'a'}) || startsWith({'G', 'I', 'F', '8', '9', 'a'}))
        id = ImageFormatId::Gif;
    else if (HasRawSignature(head, size))
        id = ImageFormatId::Raw;
    else
        return nullptr;
    return FindImageFormat(id);
}

// Tries the signature, then the extension, then the search texts, and returns null when all three
// fail.
const ImageFormat* FindFormatForReading(const std::string& path)
{
    std::array<std::uint8_t, kRawSignatureBytes> head{};
    // An unreadable or empty file gives -1 or 0 here, and the name alone then decides.
    const long got = ReadFileHead(path, head.data(), head.size());
    const ImageFormat* byExtension = FindFormatByExtension(path);
    if (got > 0)
        if (const ImageFormat* format = FindFormatBySignature(head.data(), static_cast<std::size_t>(got))) {
            const bool raw = byExtension && byExtension->id == ImageFormatId::Raw;
            // Many RAW formats are TIFF files inside. A ".nef" with a TIFF signature is taken as
            // Raw at once, while a ".tif" becomes Raw only if IsRawTiffFile says so.
            if (format->id == ImageFormatId::Tiff && (raw || IsRawTiffFile(path)))
                return FindImageFormat(ImageFormatId::Raw);
            // Content wins over the name: PNG data in "photo.jpg" is read as Png.
            return format;
        }
    if (byExtension)
        return byExtension;
    // Helps with names such as "photo.jpg.bak", whose last extension is unknown.
    return FindFormatBySearchText(path);
}

// Looks at the name only, since the file to write need not exist yet.
const ImageFormat* FindFormatForWriting(std::string_view name)
{
    const ImageFormat* format = FindFormatByExtension(name);
    if (!format)
        format = FindFormatBySearchText(name);
    // A format without a save function counts as not found: "out.heic" gives null, and the search
    // texts are not tried after its extension has matched.
    return format && format->save ? format : nullptr;
}

// Maps the channels an image has to those its saver should be given, mainly to widen gray with
// alpha, 2 channels, to 4 where the format is not given 2.
std::uint32_t ChannelsForWriting(const ImageFormat& format, std::uint32_t channels, bool forPipelineOutput)
{
    switch (format.id) {
    case ImageFormatId::Jpeg:
        // Gray stays at 1 channel only outside pipeline output; any other count becomes 3, so
        // alpha is not passed on.
        if (channels == 1 && !forPipelineOutput)
            return 1;
        return 3;
    case ImageFormatId::Bmp:
    case ImageFormatId::Tga: return channels == 2 ? 4 : channels;
    case ImageFormatId::Avif:
    // Gives 3 for 1 or 3 channels and 4 for 2 or 4, so gray is widened and alpha is kept.
    case ImageFormatId::WebP: return channels == 2 || channels == 4 ? 4 : 3;
    case ImageFormatId::Heic:
    case ImageFormatId::JpegXl:
    case ImageFormatId::Raw:
    case ImageFormatId::Gif: return channels;
    case ImageFormatId::Png:
    case ImageFormatId::Tiff: return channels;
    }
    // The switch has no default, so a compiler can warn about an id it does not handle; such an id
    // would keep its channel count.
    return channels;
}

// Bmp and Tga can be written but carry no metadata. A new format id falls under default and gives
// false until it is listed here.
bool CarriesMetadata(const ImageFormat& format)
{
    switch (format.id) {
    case ImageFormatId::Jpeg:
    case ImageFormatId::Png:
    case ImageFormatId::Tiff:
    case ImageFormatId::WebP:
    case ImageFormatId::Avif:
        return true;
    default:
        return false;
    }
}
