#pragma once

#include <cstdint>

class CImage;

// Turns or mirrors `image` upright from its stored Exif orientation (1-8);
// 1 leaves it untouched. The pipeline runs it on the whole picture before
// auto-crop, which needs the picture upright, and otherwise on the
// thumbnail, which the sizing stage made for the stored picture's box.
void RunOrientationStage(std::uint8_t orientation, CImage& image);
