#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// How a CMYK reader's samples are stored: ink amounts (255 full ink), or
// inverted as Adobe writers store them (255 no ink).
enum class InkSamples { Plain, AdobeInverted };

// Converts one row of `width` pixels of a reader's samples to sRGB.
using RowToSrgb = std::function<void(const std::uint8_t* samples, std::uint32_t width, std::uint8_t* out)>;

// Colour conversions a reader needs before its rows reach the pipeline,
// which carries only grey and RGB: CMYK inks through the file's own CMYK
// profile, and 16-bit samples through their profile at 16 bits, so that any
// cut to 8 bits comes after it (a linear-light profile would lose
// its shadows otherwise). A job that manages colour installs one for the files it reads
// (ScopedProfileRowConverter); without one, readers use their plain
// conversions.
class ProfileRowConverter {
public:
    virtual ~ProfileRowConverter() = default;
    // The conversion of CMYK rows stored as `samples` through `profile`;
    // empty when `profile` is not a CMYK profile Little CMS can use.
    virtual RowToSrgb CmykToSrgb(const std::vector<std::uint8_t>& profile, InkSamples samples) = 0;
    // The conversion of rows of `channels` 16-bit samples a pixel (grey,
    // grey+alpha, RGB or RGBA; big-endian when `bigEndian`, else in the
    // machine's order) through `profile` to as many 8-bit samples, or 16-bit
    // ones in the machine's order when `wideOutput`; alpha is carried over.
    // Empty when Little CMS cannot use `profile` for them.
    virtual RowToSrgb Wide16ToSrgb(const std::vector<std::uint8_t>& profile, std::uint32_t channels, bool bigEndian,
                                   bool wideOutput) = 0;
};
