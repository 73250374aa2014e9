#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a file says about showing its pixels, for readers that hand the
// picture over row by row instead of as a LoadedImage.
struct PictureMetadata {
    // Exif orientation 1-8; 1 when the file says nothing or something out of range.
    std::uint8_t orientation = 1;
    // The embedded ICC colour profile as stored; empty when there is none.
    std::vector<std::uint8_t> iccProfile;
    // Exif DateTimeOriginal as stored ("YYYY:MM:DD HH:MM:SS"); empty when
    // the file gives none or the reader does not look for it.
    std::string captureDate;
    // The stored picture's size as the file gives it; 0 x 0 until a reader says.
    std::uint32_t storedWidth = 0;
    std::uint32_t storedHeight = 0;
};
