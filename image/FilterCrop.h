#pragma once

#include <cstdint>

#include "image/Filter.h"

// Cuts rectangles out of images and trims their empty margins.
class CFilterCrop : public CFilter {
public:
    // Trims empty margins, never past the centre lines: left and right stop
    // at column width / 2 at the latest, the bottom and top rows at row
    // height / 2. First, for four channels only, columns and rows whose alpha
    // is 0 in every pixel; then columns and rows whose every pixel equals the
    // reference pixel, the bottom-left one of what the first step kept, in
    // the first min(channels, 3) bytes (alpha is not compared). Each scan
    // looks at whole columns or rows of the full image. An image of one
    // colour crops to its centre pixel (width / 2, height / 2). A source
    // without pixels, or whose pixels are not 1 to 4 one-byte samples, is
    // returned unchanged.
    CImage AutoCrop(const CImage& source) const;

    // A width x height image with the source's format, zero-filled, then
    // filled by CImage::CopyRegion from the rectangle at (x, y) of the source.
    static CImage Crop(const CImage& source, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                       std::uint32_t height);
};
