#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job/OutputPicture.h"

// One source of a run as its manifest and gallery page list it.
struct ManifestEntry {
    // The path as given to the run.
    std::string sourcePath;
    // As shown (after its orientation); 0 x 0 when it was never read.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Exif DateTimeOriginal as stored ("YYYY:MM:DD HH:MM:SS"), or empty.
    std::string captureDate;
    // The normal outputs written, one per size and format.
    std::vector<OutputPicture> pictures;
    // Why nothing was written, when nothing was.
    std::string failureReason;
    // With --update: the output made before was up to date, and the source
    // was not read (its size and date are unknown).
    bool upToDate = false;
};
