#pragma once

#include <optional>
#include <string>

#include "formats/ImageRowSink.h"
#include "formats/PictureMetadata.h"
#include "job/SizingStage.h"

class CImage;

// A reader that streams a file's rows, reduced by `chooseDenominator`'s answer
// (see RowScaleChooser); false, with the reason recorded, when it refuses.
using ScaledRowReader = bool (*)(const std::string& path, const RowScaleChooser& chooseDenominator,
                                 ImageRowSink& sink);

// Reads a source through `reader` straight into what the sizing stage needs
// for `sizing` (see ThumbnailRowSink). With `fast`, the reader reduces the
// picture by the strongest power of two up to `maxDenominator` that keeps
// twice the thumbnail (see ChooseScaleDenominator); `decidedSize` then still
// gets the thumbnail size computed from the file's own dimensions, so the
// output is as large as from the whole picture. Without `fast` the thumbnail
// is the same, bit for bit, as from loading the whole picture and resizing
// it. False, with the reason recorded as the codec failure, when the file
// cannot be read.
bool ReadScaledForThumbnail(ScaledRowReader reader, std::uint32_t maxDenominator, const SizingSettings& sizing,
                            bool fast, bool autoOrient, const std::string& path, CImage& image,
                            PictureMetadata& metadata, std::optional<ThumbnailSize>& decidedSize);
