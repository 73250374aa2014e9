/*
 * Turns one decode of a file into thumbnails for every box. The reader asks for its reduction
 * through a callback once it knows the picture's size, then streams into a sink, which gives up
 * its images and metadata only after the read succeeds.
 */
#include "job/ScaledThumbnailReader.h"

#include "image/Image.h"
#include "job/DecodeScale.h"
#include "job/ThumbnailRowSink.h"

bool ReadScaledForThumbnail(ScaledRowReader reader, std::uint32_t maxDenominator, const std::vector<SizingSettings>& boxes,
                            bool fast, bool autoOrient, const std::string& path, std::vector<StreamedThumbnail>& thumbnails,
                            PictureMetadata& metadata)
{
    ThumbnailRowSink sink(boxes, autoOrient);
    // Asked from the header, before the first row: scaling only for a
    // thumbnail the sizing stage will make.
    const auto chooseDenominator = [fast, maxDenominator, &sink](std::uint32_t width, std::uint32_t height,
                                                                 const PictureMetadata& read) -> std::uint32_t {
        // Asked even without `fast`, so the sink learns the stored size and orientation either
        // way.
        const std::optional<ThumbnailSize>& thumbnail = sink.Decide(width, height, read.orientation);
        if (!thumbnail || !fast)
            return 1;
        return ChooseScaleDenominator(width, height, thumbnail->width, thumbnail->height, maxDenominator);
    };
    if (!reader(path, chooseDenominator, sink))
        return false;
    thumbnails = sink.TakeImages(metadata);
    return true;
}
