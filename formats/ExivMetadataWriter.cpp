/*
 * Fits a source's metadata to an upright thumbnail and delivers it in one of two ways: merged into
 * a finished picture file, or encoded again as blocks. Both ways share the two decode helpers,
 * which parse a block, erase unwanted entries and then correct orientation and dimensions. A block
 * that fails to decode costs only itself and a warning, while an Exiv2 exception ends the
 * remaining work and is turned into a warning as well. Messages Exiv2 logs on the way are appended
 * last.
 */
#include "formats/ExivMetadataWriter.h"

#include <array>
#include <exiv2/exiv2.hpp>
#include <iterator>
#include <string_view>

#include "formats/ExivMessages.h"

namespace {

// IFD0 tags that describe the source's own image data, which the thumbnail
// does not have (RAW and TIFF sources carry them in their Exif).
constexpr std::array<std::string_view, 18> kSourceStructureKeys = {
    "Exif.Image.NewSubfileType", "Exif.Image.SubfileType", "Exif.Image.Compression",
    "Exif.Image.BitsPerSample", "Exif.Image.SamplesPerPixel", "Exif.Image.PhotometricInterpretation",
    "Exif.Image.PlanarConfiguration", "Exif.Image.StripOffsets", "Exif.Image.StripByteCounts",
    "Exif.Image.RowsPerStrip", "Exif.Image.TileOffsets", "Exif.Image.TileByteCounts",
    "Exif.Image.TileWidth", "Exif.Image.TileLength", "Exif.Image.SubIFDs",
    "Exif.Image.JPEGInterchangeFormat", "Exif.Image.JPEGInterchangeFormatLength",
    "Exif.Image.InterColorProfile",
};

// Whole groups are tested before single keys, because maker note and sub-image tags carry many
// different keys under a few group names. GPS needs two tests: the tags themselves, and the IFD0
// pointer to them.
bool IsDroppedExif(const Exiv2::Exifdatum& datum, bool keepGps)
{
    const std::string group = datum.groupName();
    const std::string key = datum.key();
    if (Exiv2::ExifTags::isMakerGroup(group) || group == "MakerNote" || key == "Exif.Photo.MakerNote")
        return true;
    // The embedded thumbnail (IFD1) and further images of a RAW file.
    if (group == "Thumbnail" || group.rfind("SubImage", 0) == 0 || group.rfind("SubThumb", 0) == 0)
        return true;
    if (!keepGps && (group == "GPSInfo" || key == "Exif.Image.GPSTag"))
        return true;
    // Keys are compared in full, so an entry here drops the IFD0 tag and not the same tag in
    // another group.
    for (const std::string_view dropped : kSourceStructureKeys)
        if (key == dropped)
            return true;
    return false;
}

// Overwrites a value only where the key already exists, so a source that never stated its
// dimensions does not gain them. findKey is used because operator[] would insert a missing key.
template <typename Data, typename Key>
void SetWherePresent(Data& data, const char* key, const Exiv2::Value& value)
{
    const auto found = data.findKey(Key(key));
    if (found != data.end())
        found->setValue(&value);
}

// False when the block is not Exif at all.
bool DecodeExifForThumbnail(const std::vector<std::uint8_t>& block, bool keepGps, std::uint32_t width,
                            std::uint32_t height, Exiv2::ExifData& exif, Exiv2::ByteOrder& byteOrder)
{
    byteOrder = Exiv2::ExifParser::decode(exif, block.data(), static_cast<std::uint32_t>(block.size()));
    if (byteOrder == Exiv2::invalidByteOrder)
        return false;
    // erase already returns the entry after the removed one, so the loop steps forward itself only
    // when it keeps an entry.
    for (auto datum = exif.begin(); datum != exif.end();)
        datum = IsDroppedExif(*datum, keepGps) ? exif.erase(datum) : std::next(datum);
    // The pixels are written upright.
    exif["Exif.Image.Orientation"] = std::uint16_t{1};
    // A 32-bit value also holds dimensions above 65535, which a 16-bit one could not.
    const Exiv2::ULongValue widthValue(width);
    const Exiv2::ULongValue heightValue(height);
    using Set = void (*)(Exiv2::ExifData&, const char*, const Exiv2::Value&);
    const Set set = SetWherePresent<Exiv2::ExifData, Exiv2::ExifKey>;
    set(exif, "Exif.Photo.PixelXDimension", widthValue);
    set(exif, "Exif.Photo.PixelYDimension", heightValue);
    set(exif, "Exif.Image.ImageWidth", widthValue);
    set(exif, "Exif.Image.ImageLength", heightValue);
    return true;
}

// The XMP counterpart of DecodeExifForThumbnail. Unlike there, the orientation is corrected only
// where the packet has one and is not added otherwise.
bool DecodeXmpForThumbnail(const std::string& packet, bool keepGps, std::uint32_t width, std::uint32_t height,
                           Exiv2::XmpData& xmp)
{
    if (Exiv2::XmpParser::decode(xmp, packet) != 0)
        return false;
    for (auto datum = xmp.begin(); datum != xmp.end();) {
        const std::string key = datum->key();
        // rfind with position 0 tests for a prefix, so entries nested below the thumbnail list go
        // with it, as do all GPS properties when keepGps is false.
        const bool dropped = key.rfind("Xmp.xmp.Thumbnails", 0) == 0 ||
                             (!keepGps && key.rfind("Xmp.exif.GPS", 0) == 0);
        datum = dropped ? xmp.erase(datum) : std::next(datum);
    }
    using Set = void (*)(Exiv2::XmpData&, const char*, const Exiv2::Value&);
    const Set set = SetWherePresent<Exiv2::XmpData, Exiv2::XmpKey>;
    set(xmp, "Xmp.tiff.Orientation", Exiv2::XmpTextValue("1"));
    set(xmp, "Xmp.exif.PixelXDimension", Exiv2::XmpTextValue(std::to_string(width)));
    set(xmp, "Xmp.exif.PixelYDimension", Exiv2::XmpTextValue(std::to_string(height)));
    set(xmp, "Xmp.tiff.ImageWidth", Exiv2::XmpTextValue(std::to_string(width)));
    set(xmp, "Xmp.tiff.ImageLength", Exiv2::XmpTextValue(std::to_string(height)));
    return true;
}

} // namespace

// Lays the blocks over the metadata the picture already has and writes once at the end. An empty
// block leaves the picture's own metadata of that kind alone.
void WriteMetadataBlocks(const std::string& path, const MetadataBlocks& blocks, bool keepGps,
                         std::uint32_t width, std::uint32_t height, std::vector<std::string>& warnings)
{
    ExivMessages messages;
    try {
        const auto image = Exiv2::ImageFactory::open(path);
        // writeMetadata stores what the image object holds, so the picture's present metadata has
        // to be loaded first or it would be lost.
        image->readMetadata();
        if (!blocks.exif.empty()) {
            Exiv2::ExifData exif;
            Exiv2::ByteOrder byteOrder = Exiv2::invalidByteOrder;
            if (DecodeExifForThumbnail(blocks.exif, keepGps, width, height, exif, byteOrder)) {
                // The picture's own tags (a TIFF's structure) win over the source's.
                Exiv2::ExifData& target = image->exifData();
                // The target grows during the loop, so of several source entries with the same key
                // only the first is added.
                for (const Exiv2::Exifdatum& datum : exif)
                    if (target.findKey(Exiv2::ExifKey(datum.key())) == target.end())
                        target.add(datum);
                // The source's byte order is used only when the picture has none of its own.
                if (image->byteOrder() == Exiv2::invalidByteOrder)
                    image->setByteOrder(byteOrder);
            } else {
                warnings.push_back("damaged Exif metadata dropped");
            }
        }
        if (!blocks.xmp.empty()) {
            Exiv2::XmpData xmp;
            if (DecodeXmpForThumbnail(blocks.xmp, keepGps, width, height, xmp))
                image->setXmpData(xmp);
            else
                warnings.push_back("damaged XMP metadata dropped");
        }
        if (!blocks.iptc.empty()) {
            Exiv2::IptcData iptc;
            if (Exiv2::IptcParser::decode(iptc, blocks.iptc.data(), static_cast<std::uint32_t>(blocks.iptc.size())) ==
                0)
                image->setIptcData(iptc);
            else
                warnings.push_back("damaged IPTC metadata dropped");
        }
        if (!blocks.icc.empty()) {
            Exiv2::DataBuf profile(blocks.icc.data(), static_cast<long>(blocks.icc.size()));
            // The inner try keeps a rejected profile from reaching the outer handler, which would
            // skip the write for the other blocks too.
            try {
                image->setIccProfile(profile);
            } catch (const Exiv2::AnyError&) {
                warnings.push_back("damaged ICC profile dropped");
            }
        }
        image->writeMetadata();
    } catch (const Exiv2::AnyError& error) {
        warnings.push_back(std::string("metadata not written: ") + error.what());
    }
    // Runs after a failure too, so the messages leading up to it follow its reason.
    for (const std::string& message : messages.Taken())
        warnings.push_back("metadata: " + message);
}

// Uses the same decode helpers as WriteMetadataBlocks but touches no file, and there is no
// existing metadata to merge with.
MetadataBlocks ThumbnailMetadataBlocks(const MetadataBlocks& blocks, bool keepGps, std::uint32_t width,
                                       std::uint32_t height, std::vector<std::string>& warnings)
{
    ExivMessages messages;
    MetadataBlocks fit;
    // Copied unchanged and ahead of the try block, so an exception over Exif or XMP still leaves
    // both in the result.
    fit.iptc = blocks.iptc;
    fit.icc = blocks.icc;
    try {
        Exiv2::ExifData exif;
        Exiv2::ByteOrder byteOrder = Exiv2::invalidByteOrder;
        if (!blocks.exif.empty()) {
            if (DecodeExifForThumbnail(blocks.exif, keepGps, width, height, exif, byteOrder)) {
                Exiv2::Blob encoded;
                // byteOrder is valid here because the helper returned true, so the block keeps the
                // byte order of its source.
                Exiv2::ExifParser::encode(encoded, byteOrder, exif);
                fit.exif.assign(encoded.begin(), encoded.end());
            } else {
                warnings.push_back("damaged Exif metadata dropped");
            }
        }
        Exiv2::XmpData xmp;
        if (!blocks.xmp.empty()) {
            if (DecodeXmpForThumbnail(blocks.xmp, keepGps, width, height, xmp))
                Exiv2::XmpParser::encode(fit.xmp, xmp);
            else
                warnings.push_back("damaged XMP metadata dropped");
        }
    } catch (const Exiv2::AnyError& error) {
        // What was encoded before the exception stays in the result.
        warnings.push_back(std::string("metadata not written: ") + error.what());
    }
    for (const std::string& message : messages.Taken())
        warnings.push_back("metadata: " + message);
    return fit;
}
