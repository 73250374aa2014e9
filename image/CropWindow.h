#pragma once

#include <cstdint>

#include "image/CropAnchor.h"

class CImage;

// Where a width x height window is cut from a larger picture.
struct CropWindow {
    // Buffer coordinates of the window's first pixel (rows run bottom-up,
    // as in CImage), ready for CFilterCrop::Crop.
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

// The window of width x height (each no larger than the image's side) that
// `anchor` keeps. Centre halves the slack, the odd pixel going to the right
// and bottom margins. Attention and entropy score every position along each
// axis that has slack, over the whole extent of the other axis (exact when
// only one axis has slack, as after scaling to cover a box); equal scores
// go to the position nearest the centre, so a featureless picture is cut
// in the middle. Attention sums, per pixel, the luma Laplacian's magnitude,
// the chroma (max - min of R, G, B) and closeness to skin tone, weighted by
// alpha; entropy is that of the window's 8-bit luma histogram.
CropWindow FindCropWindow(const CImage& image, std::uint32_t width, std::uint32_t height, CropAnchor anchor);
