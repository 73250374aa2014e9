#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/PictureMetadata.h"
#include "job/SizingStage.h"
#include "job/StreamedThumbnail.h"


// Reads a JPEG source straight into what the sizing stage needs for `sizing`: the
// resampler's power-of-two halvings are done row by row as the picture is
// decoded (after the library's DCT scaling when `fast` is set), so a
// large picture is never held whole. Without fast mode the thumbnail is the
// same, bit for bit, as from loading the whole picture and resizing it.
// `image` is the stored picture, and `metadata` what the file says about it;
// with `autoOrient` the halvings are those for the thumbnail of the turned
// picture, in stored terms (see ComputeStoredThumbnailSize).
// `decidedSize` gets that thumbnail size, computed from the file's own
// dimensions, whenever `image` comes out smaller than the file's picture.
// False, with the reason recorded as the codec failure, when the file cannot
// be read.
// One decode serves every box of `boxes` (the job's sizing, once per box):
// `thumbnails` gets each box's `image` and `decidedSize`, in order, and a
// reduction the reader makes itself is chosen for the largest thumbnail.
bool ReadJpegForThumbnail(const std::vector<SizingSettings>& boxes, bool fast, bool autoOrient, const std::string& path,
                          std::vector<StreamedThumbnail>& thumbnails, PictureMetadata& metadata);
