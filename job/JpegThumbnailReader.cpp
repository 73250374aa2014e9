/*
 * Hands the JPEG row reader and its strongest reduction to the shared scaled reader, which fills
 * the thumbnails and metadata.
 */
#include "job/JpegThumbnailReader.h"

#include "formats/Jpeg.h"
#include "job/ScaledThumbnailReader.h"

bool ReadJpegForThumbnail(const std::vector<SizingSettings>& boxes, bool fast, bool autoOrient, const std::string& path,
                          std::vector<StreamedThumbnail>& thumbnails, PictureMetadata& metadata)
{
    // libjpeg's DCT scaling goes to 1/8.
    return ReadScaledForThumbnail(ReadJPEGRows, 8, boxes, fast, autoOrient, path, thumbnails, metadata);
}
