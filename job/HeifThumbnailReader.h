#pragma once

#include <optional>
#include <string>

#include "formats/PictureMetadata.h"
#include "job/SizingStage.h"

class CImage;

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
bool ReadHeifForThumbnail(const SizingSettings& sizing, bool fast, bool autoOrient, const std::string& path,
                          CImage& image, PictureMetadata& metadata, std::optional<ThumbnailSize>& decidedSize);
