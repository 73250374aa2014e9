#pragma once

#include <optional>
#include <string>

#include "formats/PictureMetadata.h"
#include "job/SizingStage.h"

class CImage;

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
bool ReadJpegForThumbnail(const SizingSettings& sizing, bool fast, bool autoOrient, const std::string& path,
                          CImage& image, PictureMetadata& metadata, std::optional<ThumbnailSize>& decidedSize);
