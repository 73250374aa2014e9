#pragma once

#include <optional>
#include <string>

#include "formats/LoadedImage.h"
#include "job/SizingStage.h"

// Reads a HEIC or AVIF source for a job sizing by `sizing`. In fast mode a file's
// stored thumbnail item (phones keep one of about 320 x 240) is decoded
// instead of the primary image when it is at least twice the job's thumbnail
// size on both axes; `decidedSize` then gets the thumbnail size computed from
// the primary image's own size, so the output is as large as from the whole
// picture. Otherwise the primary image is read as LoadHEIF reads it. An
// empty result has its reason recorded as the codec failure.
LoadedImage ReadHeifForThumbnail(const SizingSettings& sizing, bool fast, const std::string& path,
                                 std::optional<ThumbnailSize>& decidedSize);
