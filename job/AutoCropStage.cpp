#include "job/AutoCropStage.h"

#include "image/FilterCrop.h"
#include "image/Image.h"
#include "job/Resize.h"

void RunAutoCropStage(const CResize& job, CImage& source)
{
    if (job.GetAutoCrop())
        source = CFilterCrop().AutoCrop(source);
}
