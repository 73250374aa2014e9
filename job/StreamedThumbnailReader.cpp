#include "job/StreamedThumbnailReader.h"

#include "formats/FormatTable.h"
#include "image/Image.h"
#include "job/JpegThumbnailReader.h"
#include "job/ThumbnailRowSink.h"

bool CanReadForThumbnail(const ImageFormat& format)
{
    return format.id == ImageFormatId::Jpeg || format.readRows != nullptr;
}

bool ReadForThumbnail(const CResize& job, const ImageFormat& format, const std::string& path, CImage& image,
                      std::optional<ThumbnailSize>& decidedSize)
{
    // JPEG may also be reduced by the library while it is decoded.
    if (format.id == ImageFormatId::Jpeg)
        return ReadJpegForThumbnail(job, path, image, decidedSize);
    ThumbnailRowSink sink(job);
    if (!format.readRows(path, sink))
        return false;
    image = sink.TakeImage(decidedSize);
    return true;
}
