#include "job/JpegThumbnailReader.h"

#include "formats/Jpeg.h"
#include "image/Image.h"
#include "job/JpegScale.h"
#include "job/ThumbnailRowSink.h"

bool ReadJpegForThumbnail(const SizingSettings& sizing, bool fast, bool autoOrient, const std::string& path,
                          CImage& image, PictureMetadata& metadata, std::optional<ThumbnailSize>& decidedSize)
{
    ThumbnailRowSink sink(sizing, autoOrient);
    // Asked from the header, before the first row: DCT scaling only for a
    // thumbnail the sizing stage will make.
    const auto chooseDenominator = [fast, &sink](std::uint32_t width, std::uint32_t height,
                                                 const PictureMetadata& read) -> std::uint32_t {
        const std::optional<ThumbnailSize>& thumbnail = sink.Decide(width, height, read.orientation);
        if (!thumbnail || !fast)
            return 1;
        return ChooseJpegScaleDenominator(width, height, thumbnail->width, thumbnail->height);
    };
    if (!ReadJPEGRows(path, chooseDenominator, sink))
        return false;
    image = sink.TakeImage(metadata, decidedSize);
    return true;
}
