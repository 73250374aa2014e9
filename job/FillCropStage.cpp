/*
 * Trims a thumbnail to the fill box, letting the crop anchor place the window.
 */
#include "job/FillCropStage.h"

#include <algorithm>

#include "image/CropWindow.h"
#include "image/FilterCrop.h"
#include "image/Image.h"

void RunFillCropStage(const SizingSettings& settings, CImage& working)
{
    if (!settings.Fills() || !working.GetData())
        return;
    // A side shorter than the box keeps its length: 300 x 200 for a 200 x 250 box becomes 200 x
    // 200.
    const std::uint32_t width = std::min(settings.width, working.GetWidth());
    const std::uint32_t height = std::min(settings.height, working.GetHeight());
    if (width == working.GetWidth() && height == working.GetHeight())
        return;
    const CropWindow window = FindCropWindow(working, width, height, settings.cropAnchor);
    working = CFilterCrop::Crop(working, window.x, window.y, width, height);
}
