#include "job/JpegThumbnailReader.h"

#include "formats/Jpeg.h"
#include "image/Image.h"
#include "job/JpegScale.h"
#include "job/Resize.h"
#include "job/ThumbnailRowSink.h"

bool ReadJpegForThumbnail(const CResize& job, const std::string& path, CImage& image,
                          std::optional<ThumbnailSize>& decidedSize)
{
    ThumbnailRowSink sink(job);
    // Asked from the header, before the first row: DCT scaling only for a
    // thumbnail the sizing stage will make.
    const auto chooseDenominator = [&job, &sink](std::uint32_t width, std::uint32_t height) -> std::uint32_t {
        const std::optional<ThumbnailSize>& thumbnail = sink.Decide(width, height);
        if (!thumbnail || !job.GetFastJpeg())
            return 1;
        return ChooseJpegScaleDenominator(width, height, thumbnail->width, thumbnail->height);
    };
    if (!ReadJPEGRows(path, chooseDenominator, sink))
        return false;
    image = sink.TakeImage(decidedSize);
    return true;
}
