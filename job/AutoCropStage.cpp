/*
 * Overwrites the caller's image with the cropped result, or leaves it alone.
 */
#include "job/AutoCropStage.h"

#include "image/FilterCrop.h"
#include "image/Image.h"

void RunAutoCropStage(bool autoCrop, CImage& source)
{
    if (autoCrop)
        source = CFilterCrop().AutoCrop(source);
}
