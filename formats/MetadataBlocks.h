#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A source's metadata as stored, each block empty when the source has none
// or it was not asked for.
struct MetadataBlocks {
    // Exif from its TIFF header on (byte order mark, IFD0 ...).
    std::vector<std::uint8_t> exif;
    // The XMP packet.
    std::string xmp;
    // IPTC-IIM datasets.
    std::vector<std::uint8_t> iptc;
    // An ICC colour profile.
    std::vector<std::uint8_t> icc;
};
