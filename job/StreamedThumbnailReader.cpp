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

bool ReadForThumbnail(const SizingSettings& sizing, bool fast, bool autoOrient, const ImageFormat& format,
                      const std::string& path, CImage& image, PictureMetadata& metadata,
                      std::optional<ThumbnailSize>& decidedSize)
{
    // JPEG may also be reduced by the library while it is decoded.
    if (format.id == ImageFormatId::Jpeg)
        return ReadJpegForThumbnail(sizing, fast, autoOrient, path, image, metadata, decidedSize);
    // So may WebP, to any size; a power of two keeps the choice JPEG's.
    if (format.id == ImageFormatId::WebP)
        return ReadScaledForThumbnail(ReadWEBPRows, kMaxWebPScaleDenominator, sizing, fast, autoOrient, path, image,
                                      metadata, decidedSize);
    // Camera RAW files may carry a preview good enough for the thumbnail, or
    // be developed at half size.
    if (format.id == ImageFormatId::Raw)
        return ReadRawForThumbnail(sizing, fast, autoOrient, path, image, metadata, decidedSize);
    // HEIC and AVIF may carry a smaller picture good enough for the thumbnail.
    if (format.id == ImageFormatId::Heic || format.id == ImageFormatId::Avif)
        return ReadHeifForThumbnail(sizing, fast, autoOrient, path, image, metadata, decidedSize);
    ThumbnailRowSink sink(sizing, autoOrient);
    if (!format.readRows(path, sink))
        return false;
    image = sink.TakeImage(metadata, decidedSize);
    return true;
}
