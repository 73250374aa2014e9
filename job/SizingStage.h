#pragma once

#include <cstdint>

#include "image/CropAnchor.h"
#include "image/ResamplerKind.h"
#include "job/ConversionOutcome.h"

class CImage;

// What the sizing stage needs of a job: its mode and box. The first mode set
// decides: autoFit (fit inside the box, keeping the aspect ratio), then
// autoWidth or autoHeight (autoWidth first), then stretch (the box itself),
// then fill (cover the box keeping the aspect ratio, then crop to it).
struct SizingSettings {
    bool autoWidth = false;
    bool autoHeight = false;
    bool autoFit = false;
    bool stretch = false;
    std::uint32_t width = 100;
    std::uint32_t height = 75;
    // Fit, auto width and auto height keep the size of a picture they would
    // enlarge: one inside the box for fit, no taller than the box for auto
    // width, no wider than it for auto height.
    bool shrinkOnly = false;
    // The resampler, and with it how a derived side is rounded.
    ResamplerKind resampler = ResamplerKind::Classic;
    // The last mode, and what it keeps of the covering picture.
    bool fill = false;
    CropAnchor cropAnchor = CropAnchor::Centre;

    // Fill is the mode in force: no earlier mode is set.
    bool Fills() const { return fill && !autoFit && !autoWidth && !autoHeight && !stretch; }
};

// a / b as a float, or 0 when b is 0: the aspect ratio the sizing modes use.
float AspectRatio(std::uint32_t a, std::uint32_t b);

// The size `settings` give an image of sourceWidth x sourceHeight.
// Classic: the ratio r = source width / height is a float, from
// AspectRatio; trunc(box side * r) and trunc(box side / r) are formed in
// double, and a side that truncates to 0 from above becomes 1 (a 1000 x 1
// line fitted into 100 x 75 gives 100 x 1). Linear: the derived side is the
// exact ratio rounded to the nearest pixel (halves up), in whole numbers,
// and at least 1; fit compares the ratios exactly too. Fill gives the size
// that covers the box, the derived side computed as for fit but never
// shorter than the box's (the classic truncation may fall a pixel short);
// it enlarges whatever shrinkOnly says. With no mode set, or
// a source of zero height or width, the image keeps its size.
struct ThumbnailSize {
    bool resize = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // A side the ratio gave does not fit in 32 bits.
    bool overflow = false;

    // A size an image can have: every side fits, has pixels, and the whole
    // is within the pixel bound every reader enforces on this thread
    // (ImagePixelLimit).
    bool Makeable() const;
};

ThumbnailSize ComputeThumbnailSize(const SizingSettings& settings, std::uint32_t sourceWidth, std::uint32_t sourceHeight);

// The thumbnail size, in the stored picture's terms, of a picture stored as
// sourceWidth x sourceHeight and shown with Exif `orientation`: the sizes
// are computed for the displayed picture and swapped back for orientations
// 5-8, so the stored picture can be sized first and the small result turned.
ThumbnailSize ComputeStoredThumbnailSize(const SizingSettings& settings, std::uint32_t sourceWidth,
                                         std::uint32_t sourceHeight, std::uint8_t orientation);

// Gives `working` the source resized to the thumbnail size of `settings` (the source
// is left as it was), or the source itself, moved, when the size stays.
// The source is the stored picture of Exif `orientation` (1 when it is
// upright): see ComputeStoredThumbnailSize. `decidedSize`, when given, is the
// size already computed from the file's own dimensions, for a source a
// reader delivered reduced. A
// thumbnail size without pixels or above the pixel limit every reader
// enforces is refused: false, with the reason in `outcome`.
bool RunSizingStage(const SizingSettings& settings, std::uint8_t orientation, CImage& source, CImage& working, ConversionOutcome& outcome,
                    const ThumbnailSize* decidedSize = nullptr);
