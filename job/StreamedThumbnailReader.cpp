#include "job/StreamedThumbnailReader.h"

#include "formats/FormatTable.h"
#include "formats/WebP.h"
#include "image/Image.h"
#include "job/HeifThumbnailReader.h"
#include "job/JpegThumbnailReader.h"
#include "job/RawThumbnailReader.h"
#include "job/ScaledThumbnailReader.h"
#include "job/ThumbnailRowSink.h"

namespace {
// Far beyond any useful reduction: the twice-the-thumbnail rule stops first.
constexpr std::uint32_t kMaxWebPScaleDenominator = 1u << 14;
} // namespace

bool CanReadForThumbnail(const ImageFormat& format)
{
    return format.id == ImageFormatId::Jpeg || format.id == ImageFormatId::WebP || format.id == ImageFormatId::Raw ||
           format.id == ImageFormatId::Heic || format.id == ImageFormatId::Avif ||
           format.readRows != nullptr;
}

bool ReadForThumbnail(const std::vector<SizingSettings>& boxes, bool fast, bool autoOrient, const ImageFormat& format,
                      const std::string& path, std::vector<StreamedThumbnail>& thumbnails, PictureMetadata& metadata)
{
    // JPEG may also be reduced by the library while it is decoded.
    if (format.id == ImageFormatId::Jpeg)
        return ReadJpegForThumbnail(boxes, fast, autoOrient, path, thumbnails, metadata);
    // So may WebP, to any size; a power of two keeps the choice JPEG's.
    if (format.id == ImageFormatId::WebP)
        return ReadScaledForThumbnail(ReadWEBPRows, kMaxWebPScaleDenominator, boxes, fast, autoOrient, path, thumbnails,
                                      metadata);
    // Camera RAW files may carry a preview good enough for the thumbnail, or
    // be developed at half size.
    if (format.id == ImageFormatId::Raw)
        return ReadRawForThumbnail(boxes, fast, autoOrient, path, thumbnails, metadata);
    // HEIC and AVIF may carry a smaller picture good enough for the thumbnail.
    if (format.id == ImageFormatId::Heic || format.id == ImageFormatId::Avif)
        return ReadHeifForThumbnail(boxes, fast, autoOrient, path, thumbnails, metadata);
    ThumbnailRowSink sink(boxes, autoOrient);
    if (!format.readRows(path, sink))
        return false;
    thumbnails = sink.TakeImages(metadata);
    return true;
}
