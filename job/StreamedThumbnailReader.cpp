#include "job/StreamedThumbnailReader.h"

#include "formats/FormatTable.h"
#include "image/Image.h"
#include "job/JpegThumbnailReader.h"
#include "job/ThumbnailRowSink.h"

bool CanReadForThumbnail(const ImageFormat& format)
{
    return format.id == ImageFormatId::Jpeg || format.readRows != nullptr;
}

bool ReadForThumbnail(const SizingSettings& sizing, bool fast, bool autoOrient, const ImageFormat& format,
                      const std::string& path, CImage& image, PictureMetadata& metadata,
                      std::optional<ThumbnailSize>& decidedSize)
{
    // JPEG may also be reduced by the library while it is decoded.
    if (format.id == ImageFormatId::Jpeg)
        return ReadJpegForThumbnail(sizing, fast, autoOrient, path, image, metadata, decidedSize);
    ThumbnailRowSink sink(sizing, autoOrient);
    if (!format.readRows(path, sink))
        return false;
    image = sink.TakeImage(metadata, decidedSize);
    return true;
}
