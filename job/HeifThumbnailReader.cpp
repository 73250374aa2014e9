/*
 * Reads a HEIF picture into a row sink that reduces it for the boxes, with a callback through
 * which the reader asks whether the stored thumbnail will do.
 */
#include "job/HeifThumbnailReader.h"

#include "formats/Heif.h"
#include "image/Image.h"
#include "job/ThumbnailRowSink.h"

bool ReadHeifForThumbnail(const std::vector<SizingSettings>& boxes, bool fast, bool autoOrient, const std::string& path,
                          std::vector<StreamedThumbnail>& thumbnails, PictureMetadata& metadata)
{
    ThumbnailRowSink sink(boxes, autoOrient);
    // Asked only when the file stores a thumbnail; libheif applies the
    // orientation itself, so the primary image's size is the one shown.
    const auto largeEnough = [&](std::uint32_t primaryWidth, std::uint32_t primaryHeight, std::uint32_t storedWidth,
                                 std::uint32_t storedHeight) {
        if (!fast)
            return false;
        // The size comes from the primary image, so a small stored thumbnail cannot shrink the
        // output.
        const std::optional<ThumbnailSize>& size = sink.Decide(primaryWidth, primaryHeight, 1);
        // For a 160 x 120 thumbnail a stored 320 x 240 just passes; for 161 x 120 it fails, 322
        // being needed.
        return size && std::uint64_t{storedWidth} >= 2 * std::uint64_t{size->width} &&
               std::uint64_t{storedHeight} >= 2 * std::uint64_t{size->height};
    };
    std::uint32_t primaryWidth = 0;
    std::uint32_t primaryHeight = 0;
    if (!ReadHEIFRowsOrThumbnail(path, largeEnough, sink, primaryWidth, primaryHeight))
        return false;
    thumbnails = sink.TakeImages(metadata);
    return true;
}
