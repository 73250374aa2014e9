#pragma once

#include "job/SizingStage.h"

class CImage;

// With fill in force, cuts the upright thumbnail, which covers the box, down
// to the box, keeping what the crop anchor chooses (see FindCropWindow). A
// thumbnail no larger than the box, and every other mode, leave it as it is.
void RunFillCropStage(const SizingSettings& settings, CImage& working);
