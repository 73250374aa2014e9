#include "job/JpegThumbnailReader.h"

#include "formats/Jpeg.h"
#include "job/ScaledThumbnailReader.h"

bool ReadJpegForThumbnail(const SizingSettings& sizing, bool fast, bool autoOrient, const std::string& path,
                          CImage& image, PictureMetadata& metadata, std::optional<ThumbnailSize>& decidedSize)
{
    // libjpeg's DCT scaling goes to 1/8.
    return ReadScaledForThumbnail(ReadJPEGRows, 8, sizing, fast, autoOrient, path, image, metadata, decidedSize);
}
