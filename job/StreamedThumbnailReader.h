#pragma once

#include <optional>
#include <string>

#include "job/SizingStage.h"

class CImage;
class CResize;
struct ImageFormat;

// True when `format`'s reader can stream its rows into a thumbnail.
bool CanReadForThumbnail(const ImageFormat& format);

// Reads a source straight into what the job's sizing stage needs: the
// resampler's power-of-two halvings are done row by row as the picture is
// decoded (see ThumbnailRowSink), so the thumbnail is the same, bit for bit,
// as from loading the whole picture and resizing it (JPEG's fast mode
// aside). `decidedSize` gets the thumbnail size computed from the file's own
// dimensions whenever `image` comes out smaller than the file's picture.
// False, with the reason recorded as the codec failure, when the file cannot
// be read.
bool ReadForThumbnail(const CResize& job, const ImageFormat& format, const std::string& path, CImage& image,
                      std::optional<ThumbnailSize>& decidedSize);
