/*
 * Works out how large a thumbnail must be and makes it. The size follows from the sizing mode, the
 * box and the source's upright dimensions, and is then turned back to the way the rows are stored.
 * The stage itself hands the source on unchanged, refuses a size that cannot be made, or
 * resamples. Linear and classic resamplers round differently, so the choice between them runs
 * through the whole calculation.
 */
#include "job/SizingStage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "formats/ImageBounds.h"
#include "image/FilterResize.h"
#include "image/Image.h"
#include "image/LinearResampler.h"
#include "image/Orientation.h"

namespace {

// trunc(value) as a side length, but at least 1 when value is positive: a
// thin line keeps one row or column instead of vanishing. Sets `overflow`
// when it needs more than 32 bits.
std::uint32_t TruncatedSide(double value, bool& overflow)
{
    const double side = std::trunc(value);
    // Written as a negated less-than so that infinity and NaN also count as overflow; converting
    // such a value to an integer would be undefined.
    if (!(side < 4294967296.0)) {
        overflow = true;
        return 0;
    }
    if (side == 0.0 && value > 0.0)
        return 1;
    return static_cast<std::uint32_t>(side);
}

// numerator / denominator rounded to the nearest whole number (halves up),
// at least 1; `overflow` when it needs more than 32 bits.
std::uint32_t RoundedSide(std::uint64_t numerator, std::uint64_t denominator, bool& overflow)
{
    // Adds half the denominator in whole numbers: 800 / 3 becomes 1603 / 6 = 267. The denominator
    // must not be zero.
    const std::uint64_t side = (2 * numerator + denominator) / (2 * denominator);
    if (side > 0xFFFFFFFFu) {
        overflow = true;
        return 0;
    }
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(side, 1));
}

} // namespace

float AspectRatio(std::uint32_t a, std::uint32_t b)
{
    if (b == 0)
        return 0.0f;
    return static_cast<float>(a) / static_cast<float>(b);
}

bool ThumbnailSize::Makeable() const
{
    // One side is widened first so that the product is taken in 64 bits and cannot wrap.
    return !overflow && width > 0 && height > 0 && std::uint64_t{width} * height <= ImagePixelLimit();
}

ThumbnailSize ComputeThumbnailSize(const SizingSettings& settings, std::uint32_t sourceWidth, std::uint32_t sourceHeight)
{
    const float ratio = AspectRatio(sourceWidth, sourceHeight);
    const bool anyMode =
        settings.autoFit || settings.autoWidth || settings.autoHeight || settings.stretch || settings.fill;
    // The ratio is 0 when either source side is 0, so past this point both can be divided by.
    if (!anyMode || ratio == 0.0f)
        return {false, sourceWidth, sourceHeight, false};

    // Which side follows from the other through the ratio; stretch takes the box.
    enum class Follows { Neither, Width, Height };
    Follows follows = Follows::Neither;
    const bool linear = settings.resampler == ResamplerKind::Linear;
    // Compares the box's and the source's ratios by cross-multiplying, without float rounding. For
    // box 200 x 200 and source 400 x 300, 60000 < 80000, so the width binds and the height becomes
    // 150.
    if (settings.autoFit && linear)
        follows = std::uint64_t{settings.width} * sourceHeight < std::uint64_t{sourceWidth} * settings.height
                      ? Follows::Height
                      : Follows::Width;
    else if (settings.autoFit)
        follows = AspectRatio(settings.width, settings.height) < ratio ? Follows::Height : Follows::Width;
    else if (settings.autoWidth)
        follows = Follows::Width;
    else if (settings.autoHeight)
        follows = Follows::Height;
    // Fill covers the box: the side fit would derive is the box's instead.
    else if (settings.Fills() && linear)
        follows = std::uint64_t{settings.width} * sourceHeight < std::uint64_t{sourceWidth} * settings.height
                      ? Follows::Width
                      : Follows::Height;
    else if (settings.Fills())
        follows = AspectRatio(settings.width, settings.height) < ratio ? Follows::Width : Follows::Height;

    // The first mode set decides what enlarging means.
    if (settings.shrinkOnly) {
        const bool fitsWidth = sourceWidth <= settings.width;
        const bool fitsHeight = sourceHeight <= settings.height;
        // Only the sides the mode reads are tested: auto-width ignores the box's width, so a 900 x
        // 500 source stays as it is under a box height of 600. Stretch or fill alone gives false
        // here.
        const bool keeps = settings.autoFit     ? fitsWidth && fitsHeight
                           : settings.autoWidth ? fitsHeight
                                                : settings.autoHeight && fitsWidth;
        if (keeps)
            return {false, sourceWidth, sourceHeight, false};
    }

    ThumbnailSize size{true, settings.width, settings.height, false};
    if (linear && follows == Follows::Width)
        size.width = RoundedSide(std::uint64_t{settings.height} * sourceWidth, sourceHeight, size.overflow);
    else if (linear && follows == Follows::Height)
        size.height = RoundedSide(std::uint64_t{settings.width} * sourceHeight, sourceWidth, size.overflow);
    else if (follows == Follows::Width)
        size.width = TruncatedSide(static_cast<double>(settings.height) * ratio, size.overflow);
    else if (follows == Follows::Height)
        size.height = TruncatedSide(static_cast<double>(settings.width) / ratio, size.overflow);
    // Covering 200 x 200 from 400 x 300 gives 267 x 200 with linear and 266 x 200 with classic.
    // Rounding must not leave a side below the box, or the crop would lack pixels.
    if (settings.Fills()) {
        size.width = std::max(size.width, settings.width);
        size.height = std::max(size.height, settings.height);
    }
    return size;
}

ThumbnailSize ComputeStoredThumbnailSize(const SizingSettings& settings, std::uint32_t sourceWidth,
                                         std::uint32_t sourceHeight, std::uint8_t orientation)
{
    if (!OrientationSwapsAxes(orientation))
        return ComputeThumbnailSize(settings, sourceWidth, sourceHeight);
    // The box applies to the upright picture, so the sides are swapped going in and coming out: a
    // stored 400 x 300 fitted to 200 x 200 is measured as 300 x 400, gives 150 x 200 and returns
    // 200 x 150.
    ThumbnailSize size = ComputeThumbnailSize(settings, sourceHeight, sourceWidth);
    std::swap(size.width, size.height);
    return size;
}

bool RunSizingStage(const SizingSettings& settings, std::uint8_t orientation, CImage& source, CImage& working, ConversionOutcome& outcome,
                    const ThumbnailSize* decidedSize)
{
    // A decided size wins because the source may already be reduced, and its own sides could then
    // round to another size.
    const ThumbnailSize size =
        decidedSize ? *decidedSize
                    : ComputeStoredThumbnailSize(settings, source.GetWidth(), source.GetHeight(), orientation);
    // A reader that resamples as it decodes already delivers the thumbnail.
    const bool linear = settings.resampler == ResamplerKind::Linear;
    if (!size.resize || (linear && decidedSize && source.GetWidth() == size.width && source.GetHeight() == size.height)) {
        // Moves the pixels, so the caller must not count on `source` afterwards.
        working = std::move(source);
        return true;
    }
    if (!size.Makeable()) {
        const std::string sourceSize = std::to_string(source.GetWidth()) + " x " + std::to_string(source.GetHeight());
        // Tested first: an overflowed side is stored as 0 and would otherwise be reported as
        // having no pixels.
        if (size.overflow)
            outcome.failureReason = "thumbnail size too large for a " + sourceSize + " image";
        else if (std::uint64_t{size.width} * size.height > ImagePixelLimit())
            outcome.failureReason = "thumbnail size " + std::to_string(size.width) + " x " +
                                    std::to_string(size.height) + " for a " + sourceSize +
                                    " image is larger than the " + std::to_string(ImagePixelLimit()) +
                                    "-pixel bound (see --max-pixels)";
        else
            outcome.failureReason =
                "thumbnail size " + std::to_string(size.width) + " x " + std::to_string(size.height) + " has no pixels";
        return false;
    }
    working = linear ? CLinearResampler::Resize(source, size.width, size.height)
                     : CFilterResize().Resize(source, size.width, size.height);
    return true;
}
