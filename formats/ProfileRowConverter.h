#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// How a CMYK reader's samples are stored: ink amounts (255 full ink), or
// inverted as Adobe writers store them (255 no ink).
enum class InkSamples { Plain, AdobeInverted };

// Converts one row of `width` C M Y K pixels to R G B in sRGB.
using CmykRowToSrgb = std::function<void(const std::uint8_t* cmyk, std::uint32_t width, std::uint8_t* rgb)>;

// Colour conversions a reader needs before its rows reach the pipeline,
// which carries only grey and RGB: CMYK inks through the file's own CMYK
// profile. A job that manages colour installs one for the files it reads
// (ScopedProfileRowConverter); without one, readers use their plain
// conversions.
class ProfileRowConverter {
public:
    virtual ~ProfileRowConverter() = default;
    // The conversion of CMYK rows stored as `samples` through `profile`;
    // empty when `profile` is not a CMYK profile Little CMS can use.
    virtual CmykRowToSrgb CmykToSrgb(const std::vector<std::uint8_t>& profile, InkSamples samples) = 0;
};
