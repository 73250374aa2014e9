#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/OutputPlacement.h"
#include "formats/FormatTable.h"
#include "formats/ImageBounds.h"
#include "formats/MetadataSelection.h"
#include "image/BackgroundComposite.h"
#include "image/CropAnchor.h"
#include "image/ResamplerKind.h"
#include "job/OutputBox.h"

// The settings of one batch job, starting from the window's defaults: JPG,
// quality 75, a 100 x 75 box and "Auto Fit".
struct BatchSettings {
    ImageFormatId outputFormat = ImageFormatId::Jpeg;
    // Several formats (--format webp,avif,jpg): every box is written in each,
    // in this order. Empty means outputFormat alone.
    std::vector<ImageFormatId> outputFormats;
    // JPEG, WebP and AVIF quality 0-100; values outside are clamped. Other
    // formats ignore it.
    std::int32_t quality = 75;
    // A quality of its own for a format (--quality avif=50,webp=75), instead
    // of `quality`.
    std::map<ImageFormatId, std::int32_t> formatQuality;
    // WebP output without loss (the quality is then unused).
    bool lossless = false;
    // The box the sizing modes use.
    std::uint32_t width = 100;
    std::uint32_t height = 75;
    // Several boxes (--size given more than once or as a list): the picture
    // is read once and an output made for each box, in this order. Empty
    // means the one box above.
    std::vector<OutputBox> sizes;
    // Sizing mode: at most one is meant to be set; none keeps the image's own
    // size. When several are set, autoFit wins, then autoWidth, then
    // autoHeight, then stretch, then fill.
    bool autoWidth = false;
    bool autoHeight = false;
    bool autoFit = true;
    bool stretch = false;
    // Scale to cover the box, then crop to it, keeping what cropAnchor chooses.
    bool fill = false;
    CropAnchor cropAnchor = CropAnchor::Centre;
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
    // The folder those names are in.
    std::string scriptFolder = "scripts";
    // Files converted at the same time; 0 means one per processor core.
    // A job with scripts always runs one file at a time, since its scripts
    // share one Lua state in list order.
    unsigned jobs = 1;
    // Read JPEG sources reduced by DCT scaling (1/2, 1/4 or 1/8) and still
    // WebP sources by libwebp's scaling while they stay at least twice the
    // thumbnail's size, HEIC and AVIF sources from their stored thumbnail
    // and camera RAW files from their embedded preview when it is: faster,
    // not bit-exact.
    bool fastJpeg = false;
    // Fit, auto width and auto height keep the size of a picture they would enlarge.
    bool shrinkOnly = false;
    // Thumbnails in linear light with sizes rounded to the nearest pixel;
    // classic keeps the original resampler and its truncated sizes.
    ResamplerKind resampler = ResamplerKind::Linear;
    // Photos as they are seen: upright by their Exif orientation, converted
    // from an embedded ICC profile to sRGB, and transparency laid on this
    // background when the output format drops alpha (none drops it as is).
    bool autoOrient = true;
    bool colourManagement = true;
    std::optional<BackgroundColour> background = BackgroundColour{};
    // The source's metadata each output keeps (--keep); none by default.
    MetadataSelection keptMetadata;
    // The most pixels a source may declare (--max-pixels); larger ones are
    // refused before anything is allocated.
    std::uint64_t maxPixels = kMaxImagePixels;
    // Where outputs go and their names; by default the working directory
    // and the source's name.
    OutputPlacement output;

    bool operator==(const BatchSettings&) const = default;
};
