#pragma once

#include <optional>

#include "image/Image.h"
#include "job/SizingStage.h"

// What a streamed read gives for one box: the picture as reduced for it, and
// the thumbnail size computed from the file's own dimensions when the
// picture came out smaller than the file's or already resized.
struct StreamedThumbnail {
    CImage image;
    std::optional<ThumbnailSize> decidedSize;
};
