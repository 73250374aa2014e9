/*
 * Opens a file with Exiv2 and copies each selected, non-empty kind of metadata into its own block:
 * Exif and IPTC are encoded again from the parsed tags, XMP is taken as the stored packet where
 * there is one, and ICC is copied byte for byte. What Exiv2 logs meanwhile is joined into one
 * warning at the end.
 */
#include "formats/ExivMetadataReader.h"

#include <exiv2/exiv2.hpp>

#include "formats/ExivMessages.h"

MetadataBlocks ReadMetadataBlocks(const std::string& path, const MetadataSelection& selection,
                                  std::vector<std::string>& warnings)
{
    MetadataBlocks blocks;
    ExivMessages messages;
    try {
        const auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        if (selection.exif && !image->exifData().empty()) {
            Exiv2::Blob encoded;
            // The encoder needs a definite byte order, so an image that reports none gets
            // little-endian.
            Exiv2::ExifParser::encode(encoded, image->byteOrder() == Exiv2::invalidByteOrder
                                                   ? Exiv2::littleEndian : image->byteOrder(),
                                      image->exifData());
            blocks.exif.assign(encoded.begin(), encoded.end());
        }
        // A packet that decodes to nothing (a damaged one, which Exiv2 has
        // warned about) is not worth keeping.
        if (selection.xmp && !image->xmpData().empty()) {
            blocks.xmp = image->xmpPacket();
            if (blocks.xmp.empty())
                Exiv2::XmpParser::encode(blocks.xmp, image->xmpData());
        }
        if (selection.iptc && !image->iptcData().empty()) {
            const Exiv2::DataBuf encoded = Exiv2::IptcParser::encode(image->iptcData());
            blocks.iptc.assign(encoded.pData_, encoded.pData_ + encoded.size_);
        }
        if (selection.icc && image->iccProfileDefined()) {
            const Exiv2::DataBuf* profile = image->iccProfile();
            blocks.icc.assign(profile->pData_, profile->pData_ + profile->size_);
        }
    } catch (const Exiv2::AnyError& error) {
        // Blocks filled before the exception are given up too, and the collected messages are not
        // added on this path.
        warnings.push_back(std::string("metadata not kept: ") + error.what());
        return {};
    }
    std::string said;
    for (const std::string& message : messages.Taken())
        said += (said.empty() ? "" : "; ") + message;
    if (!said.empty())
        warnings.push_back("damaged metadata dropped: " + said);
    return blocks;
}
