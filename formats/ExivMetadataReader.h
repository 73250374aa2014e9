#pragma once

#include <string>
#include <vector>

#include "formats/MetadataBlocks.h"
#include "formats/MetadataSelection.h"

// Reads the blocks `selection` asks for from the file at `path` with Exiv2
// (JPEG, PNG, TIFF, WebP, HEIC, AVIF, JPEG XL, GIF, camera RAW). A block
// Exiv2 cannot make sense of is left out, with a line in `warnings`; a file
// it cannot read at all gives no blocks and one warning.
MetadataBlocks ReadMetadataBlocks(const std::string& path, const MetadataSelection& selection,
                                  std::vector<std::string>& warnings);
