#pragma once

#include <cstdint>

#include "image/Image.h"

// Exif orientations 5-8 store the picture on its side: the displayed width
// is the stored height.
bool OrientationSwapsAxes(std::uint8_t orientation);

// The picture as displayed from `stored` and its Exif orientation (1-8):
// 2 mirrors left to right, 3 turns half round, 4 mirrors top to bottom, 5
// transposes, 6 turns a quarter clockwise, 7 transposes across the other
// diagonal, 8 turns a quarter anticlockwise. 1, values out of range and an
// image without pixels give a copy.
CImage TurnUpright(const CImage& stored, std::uint8_t orientation);
