/*
 * Runs at most one filter over the picture: sharpening wins when both amounts are set, and an
 * amount's size does not change the kernel.
 */
#include "job/FilterStage.h"

#include "image/FilterBlur.h"
#include "image/FilterSharpen.h"
#include "image/Image.h"

void RunFilterStage(const FilterSettings& settings, CImage& working)
{
    if (settings.sharpen != 0.0f)
        working = CFilterSharpen().Apply(working, CFilterSharpen::GetKernel(3, -1.0f, 3.0f));
    else if (settings.blur != 0.0f)
        working = CFilterBlur().Apply(working, CFilterBlur::GetKernel(3, 0.25f, 0.5f));
}
