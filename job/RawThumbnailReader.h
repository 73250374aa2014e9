#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/PictureMetadata.h"
#include "job/SizingStage.h"
#include "job/StreamedThumbnail.h"


// Reads a camera RAW source straight into what the sizing stage needs for
// `sizing` (see ThumbnailRowSink), deciding the thumbnail from the full
// picture's size and the file's orientation:
// - in `fast` mode, the largest embedded preview (JPEG, through the JPEG
//   reader with its DCT scaling, or bitmap) when it is at least twice the
//   thumbnail on both axes; it is shown as the RAW's orientation says,
//   unless a JPEG preview carries an orientation of its own. A preview that
//   cannot be read gives way to the full picture;
// - otherwise the full picture, developed by LibRaw at half size when the
//   thumbnail is at most half the picture on both axes.
// `decidedSize` gets the thumbnail size computed from the full picture
// whenever `image` comes out smaller than it, so the output is as large as
// from the whole picture. False, with the reason recorded as the codec
// failure, when the file cannot be read.
// One decode serves every box of `boxes` (the job's sizing, once per box):
// `thumbnails` gets each box's `image` and `decidedSize`, in order, and a
// reduction the reader makes itself is chosen for the largest thumbnail.
bool ReadRawForThumbnail(const std::vector<SizingSettings>& boxes, bool fast, bool autoOrient, const std::string& path,
                         std::vector<StreamedThumbnail>& thumbnails, PictureMetadata& metadata);
