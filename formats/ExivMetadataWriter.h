#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/MetadataBlocks.h"

// Writes a source's metadata blocks with Exiv2 into the finished picture at
// `path` (JPEG, PNG, TIFF or WebP), made fit for a thumbnail of `width` x
// `height` upright pixels: Exif's orientation set to 1, its dimensions set to
// the thumbnail's, its embedded thumbnail, maker notes and the source's
// image-structure tags dropped, and GPS dropped unless `keepGps`; XMP is
// treated alike. A block that cannot be decoded is dropped with a line in
// `warnings`; the picture itself is never made unreadable: when Exiv2 fails
// to write, the file is left as it was and the reason added to `warnings`.
void WriteMetadataBlocks(const std::string& path, const MetadataBlocks& blocks, bool keepGps,
                         std::uint32_t width, std::uint32_t height, std::vector<std::string>& warnings);

// The same blocks made fit for the thumbnail as WriteMetadataBlocks makes
// them, encoded again (Exif from its TIFF header on), for writers that take
// metadata at encode time (AVIF). A block that cannot be decoded is left
// out, with a line in `warnings`.
MetadataBlocks ThumbnailMetadataBlocks(const MetadataBlocks& blocks, bool keepGps, std::uint32_t width,
                                       std::uint32_t height, std::vector<std::string>& warnings);
