#pragma once

#include <cstdint>
#include <vector>

// What a file says about showing its pixels, for readers that hand the
// picture over row by row instead of as a LoadedImage.
struct PictureMetadata {
    // Exif orientation 1-8; 1 when the file says nothing or something out of range.
    std::uint8_t orientation = 1;
    // The embedded ICC colour profile as stored; empty when there is none.
    std::vector<std::uint8_t> iccProfile;
};
