#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/PictureMetadata.h"
#include "job/SizingStage.h"
#include "job/StreamedThumbnail.h"


// Reads a HEIC or AVIF source straight into what the sizing stage needs for
// `sizing`, its rows halved as they leave the library (see ThumbnailRowSink).
// In fast mode a file's stored thumbnail item (phones keep one of about
// 320 x 240) is decoded instead of the primary image when it is at least
// twice the job's thumbnail size on both axes; `decidedSize` then gets the
// thumbnail size computed from the primary image's own size, so the output
// is as large as from the whole picture. Otherwise the thumbnail is the same,
// bit for bit, as from loading the primary image whole and resizing it.
// False, with the reason recorded as the codec failure, when the file cannot
// be read.
// One decode serves every box of `boxes` (the job's sizing, once per box):
// `thumbnails` gets each box's `image` and `decidedSize`, in order, and a
// reduction the reader makes itself is chosen for the largest thumbnail.
bool ReadHeifForThumbnail(const std::vector<SizingSettings>& boxes, bool fast, bool autoOrient, const std::string& path,
                          std::vector<StreamedThumbnail>& thumbnails, PictureMetadata& metadata);
