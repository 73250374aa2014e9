#pragma once

#include <optional>
#include <string>

#include "job/SizingStage.h"

class CImage;
class CResize;

// Reads a JPEG source straight into what the job's sizing stage needs: the
// resampler's power-of-two halvings are done row by row as the picture is
// decoded (after the library's DCT scaling, in the job's fast mode), so a
// large picture is never held whole. Without fast mode the thumbnail is the
// same, bit for bit, as from loading the whole picture and resizing it.
// `decidedSize` gets the thumbnail size computed from the file's own
// dimensions whenever `image` comes out smaller than the file's picture.
// False, with the reason recorded as the codec failure, when the file cannot
// be read.
bool ReadJpegForThumbnail(const CResize& job, const std::string& path, CImage& image,
                          std::optional<ThumbnailSize>& decidedSize);
