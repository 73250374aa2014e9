#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/FormatTable.h"

// The settings of one batch job, starting from the window's defaults: JPG,
// quality 75, a 100 x 75 box and "Auto Fit".
struct BatchSettings {
    ImageFormatId outputFormat = ImageFormatId::Jpeg;
    // JPEG, WebP and AVIF quality 0-100; values outside are clamped. Other
    // formats ignore it.
    std::int32_t quality = 75;
    // WebP output without loss (the quality is then unused).
    bool lossless = false;
    // The box the sizing modes use.
    std::uint32_t width = 100;
    std::uint32_t height = 75;
    // Sizing mode: at most one is meant to be set; none keeps the image's own
    // size. When several are set, autoFit wins, then autoWidth, then
    // autoHeight, then stretch.
    bool autoWidth = false;
    bool autoHeight = false;
    bool autoFit = true;
    bool stretch = false;
    // Remove empty margins before sizing.
    bool autoCrop = false;
    // Convert every image to four channels after loading (useful with PNG,
    // TGA and TIF output; JPG drops the alpha again).
    bool forceRGBA = false;
    // One 3 x 3 filter after sizing; sharpen wins when both are set.
    bool sharpen = false;
    bool blur = false;
    // Script names from the scripts folder, run on every file in this
    // order; duplicates run again.
    std::vector<std::string> scripts;
    // Files converted at the same time; 0 means one per processor core.
    // A job with scripts always runs one file at a time, since its scripts
    // share one Lua state in list order.
    unsigned jobs = 1;
    // Read JPEG sources reduced by DCT scaling (1/2, 1/4 or 1/8) while they
    // stay at least twice the thumbnail's size, and HEIC and AVIF sources
    // from their stored thumbnail when it is: faster, not bit-exact.
    bool fastJpeg = false;

    bool operator==(const BatchSettings&) const = default;
};
