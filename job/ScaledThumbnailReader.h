#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/ImageRowSink.h"
#include "formats/PictureMetadata.h"
#include "job/SizingStage.h"
#include "job/StreamedThumbnail.h"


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
// One decode serves every box of `boxes` (the job's sizing, once per box):
// `thumbnails` gets each box's `image` and `decidedSize`, in order, and a
// reduction the reader makes itself is chosen for the largest thumbnail.
bool ReadScaledForThumbnail(ScaledRowReader reader, std::uint32_t maxDenominator, const std::vector<SizingSettings>& boxes,
                            bool fast, bool autoOrient, const std::string& path, std::vector<StreamedThumbnail>& thumbnails,
                            PictureMetadata& metadata);
