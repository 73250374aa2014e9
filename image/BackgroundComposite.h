#pragma once

#include <cstdint>
#include <optional>

#include "image/Image.h"

// The colour transparent pixels are laid on when alpha has to go.
struct BackgroundColour {
    std::uint8_t red = 255;
    std::uint8_t green = 255;
    std::uint8_t blue = 255;

    bool operator==(const BackgroundColour&) const = default;
};

// One sample of colour `colour` and alpha `alpha` over background sample
// `background`: (c * a + b * (255 - a) + 127) / 255 in integers.
std::uint8_t CompositeSample(std::uint8_t colour, std::uint8_t alpha, std::uint8_t background);

// CImage::ConvertChannels, except that when the conversion drops alpha
// (grey+alpha or RGBA to grey or RGB) and a background is given, every pixel
// is first composited over it. Grey pictures use the background's grey, the
// mean of its three samples, as ConvertChannels makes grey.
void ConvertChannelsOverBackground(CImage& image, std::uint32_t newChannels,
                                   const std::optional<BackgroundColour>& background);
