/*
 * Flattens transparent pixels onto a background colour in place before the image's own channel
 * conversion discards their alpha. Without a background, or when no alpha is lost, only that
 * conversion runs.
 */
#include "image/BackgroundComposite.h"

std::uint8_t CompositeSample(std::uint8_t colour, std::uint8_t alpha, std::uint8_t background)
{
    // Adding 127 rounds to nearest: colour 200 at alpha 128 over 255 gives (25600 + 32385 + 127) /
    // 255 = 227. Alpha 255 returns the colour and alpha 0 the background, both exactly.
    return static_cast<std::uint8_t>((unsigned{colour} * alpha + unsigned{background} * (255u - alpha) + 127u) / 255u);
}

void ConvertChannelsOverBackground(CImage& image, std::uint32_t newChannels,
                                   const std::optional<BackgroundColour>& background)
{
    const bool dropsAlpha =
        (image.GetChannels() == 2 || image.GetChannels() == 4) && (newChannels == 1 || newChannels == 3);
    if (background && dropsAlpha && image.GetData()) {
        // Grey+alpha going to RGB takes the background's colour, not its grey.
        if (image.GetChannels() == 2 && newChannels == 3)
            image.ConvertChannels(4);
        // Read after the step above, which may have turned 2 channels into 4.
        const std::uint32_t channels = image.GetChannels();
        const std::uint8_t grey = static_cast<std::uint8_t>((unsigned{background->red} + background->green +
                                                             background->blue) / 3);
        const std::uint8_t rgb[3] = {background->red, background->green, background->blue};
        // With 2 channels the loop below reads only samples[0], so one grey byte is enough.
        const std::uint8_t* samples = channels == 2 ? &grey : rgb;
        const std::size_t pixelCount = std::size_t{image.GetWidth()} * image.GetHeight();
        std::uint8_t* pixel = image.GetData();
        for (std::size_t i = 0; i < pixelCount; ++i, pixel += channels) {
            const std::uint8_t alpha = pixel[channels - 1];
            for (std::uint32_t c = 0; c + 1 < channels; ++c)
                pixel[c] = CompositeSample(pixel[c], alpha, samples[c]);
            // The colour now includes the background, so the pixel is opaque.
            pixel[channels - 1] = 255;
        }
    }
    image.ConvertChannels(newChannels);
}
