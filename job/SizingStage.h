#pragma once

#include <cstdint>

#include "job/ConversionOutcome.h"

class CImage;
class CResize;

// The size a job's sizing mode gives an image of sourceWidth x sourceHeight.
// The first mode set decides: autoFit (fit inside the box, keeping the aspect
// ratio), then autoWidth or autoHeight (autoWidth first), then stretch (the
// box itself). The ratio r = source width / height is a float, from
// CResize::AspectRatio; trunc(box side * r) and trunc(box side / r) are
// formed in double. With no mode set, or a source of zero height or width
// (r = 0), the image keeps its size.
struct ThumbnailSize {
    bool resize = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // A side the ratio gave does not fit in 32 bits.
    bool overflow = false;

    // A size an image can have: every side fits, has pixels, and the whole
    // is within the pixel bound every reader enforces.
    bool Makeable() const;
};

ThumbnailSize ComputeThumbnailSize(const CResize& job, std::uint32_t sourceWidth, std::uint32_t sourceHeight);

// Gives `working` the source resized to the job's thumbnail size (the source
// is left as it was), or the source itself, moved, when the size stays.
// `decidedSize`, when given, is the size already computed from the file's
// own dimensions, for a source a reader delivered reduced. A
// thumbnail size without pixels or above the pixel limit every reader
// enforces is refused: false, with the reason in `outcome`.
bool RunSizingStage(const CResize& job, CImage& source, CImage& working, ConversionOutcome& outcome,
                    const ThumbnailSize* decidedSize = nullptr);
