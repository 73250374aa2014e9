#include "image/Orientation.h"

#include <cstring>

bool OrientationSwapsAxes(std::uint8_t orientation) { return orientation >= 5 && orientation <= 8; }

CImage TurnUpright(const CImage& stored, std::uint8_t orientation)
{
    if (orientation < 2 || orientation > 8 || !stored.GetData())
        return stored;
    const bool swap = OrientationSwapsAxes(orientation);
    const std::uint32_t storedWidth = stored.GetWidth();
    const std::uint32_t storedHeight = stored.GetHeight();
    const std::uint32_t width = swap ? storedHeight : storedWidth;
    const std::uint32_t height = swap ? storedWidth : storedHeight;
    // In top-down terms (row 0 the top row), displayed pixel (x, y) comes from
    // stored column `sx`, row `sy`: each orientation mirrors either axis of
    // the stored picture and, for 5-8, swaps them.
    const bool mirrorX = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const bool mirrorY = orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    const std::uint32_t bytes = stored.GetBytesPerPixel();

    CImage upright;
    upright.Allocate(width, height, stored.GetChannels());
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t sx = swap ? y : x;
            std::uint32_t sy = swap ? x : y;
            if (mirrorX)
                sx = storedWidth - 1 - sx;
            if (mirrorY)
                sy = storedHeight - 1 - sy;
            // CImage rows run bottom-up.
            std::memcpy(upright.PixelAt(x, height - 1 - y), stored.PixelAt(sx, storedHeight - 1 - sy), bytes);
        }
    return upright;
}
