#pragma once

#include <cstdint>
#include <optional>

#include "image/Image.h"

// What every resampler gives without resampling: an empty image (no buffer,
// no size) for a layout other than 1 to 4 one-byte samples, a zero-filled
// width x height image for a source or target without pixels; nothing when
// the source is to be resampled.
inline std::optional<CImage> UnresizableSourceResult(const CImage& source, std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t channels = source.GetChannels();
    CImage result;
    if (channels < 1 || channels > 4 || source.GetBitsPerPixel() != channels * 8)
        return result;
    if (width == 0 || height == 0 || !source.GetData() || source.GetWidth() == 0 || source.GetHeight() == 0) {
        result.Allocate(width, height, channels);
        return result;
    }
    return std::nullopt;
}
