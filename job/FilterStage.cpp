#include "job/FilterStage.h"

#include "image/FilterBlur.h"
#include "image/FilterSharpen.h"
#include "image/Image.h"
#include "job/Resize.h"

void RunFilterStage(const CResize& job, CImage& working)
{
    if (job.GetSharpen() != 0.0f)
        working = CFilterSharpen().Apply(working, CFilterSharpen::GetKernel(3, -1.0f, 3.0f));
    else if (job.GetBlur() != 0.0f)
        working = CFilterBlur().Apply(working, CFilterBlur::GetKernel(3, 0.25f, 0.5f));
}
