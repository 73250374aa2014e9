/*
 * Replaces a picture with its upright copy when its orientation calls for one.
 */
#include "job/OrientationStage.h"

#include "image/Image.h"
#include "image/Orientation.h"

void RunOrientationStage(std::uint8_t orientation, CImage& image)
{
    if (orientation != 1)
        image = TurnUpright(image, orientation);
}
