#pragma once

#include <cstdint>
#include <optional>

#include "image/Image.h"

// What every resampler gives without resampling: an empty image (no buffer,
// no size) for a layout other than 1 to 4 one-byte samples (or two-byte
// ones, for a resampler that takes `wideSamples`), a zero-filled
// width x height image for a source or target without pixels; nothing when
// the source is to be resampled.
inline std::optional<CImage> UnresizableSourceResult(const CImage& source, std::uint32_t width, std::uint32_t height,
                                                     bool wideSamples = false)
{
    const std::uint32_t channels = source.GetChannels();
    const std::uint32_t bits = source.GetBitsPerPixel();
    CImage result;
    if (channels < 1 || channels > 4 || (bits != channels * 8 && !(wideSamples && bits == channels * 16)))
        return result;
    if (width == 0 || height == 0 || !source.GetData() || source.GetWidth() == 0 || source.GetHeight() == 0) {
        result.Allocate(width, height, channels);
        return result;
    }
    return std::nullopt;
}
