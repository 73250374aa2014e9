#include "job/HeifThumbnailReader.h"

#include "formats/Heif.h"
#include "job/Resize.h"

LoadedImage ReadHeifForThumbnail(const CResize& job, const std::string& path,
                                 std::optional<ThumbnailSize>& decidedSize)
{
    std::optional<ThumbnailSize> thumbnail;
    const auto largeEnough = [&](std::uint32_t primaryWidth, std::uint32_t primaryHeight, std::uint32_t storedWidth,
                                 std::uint32_t storedHeight) {
        const ThumbnailSize size = ComputeThumbnailSize(job, primaryWidth, primaryHeight);
        if (!job.GetFastJpeg() || !size.resize || !size.Makeable())
            return false;
        thumbnail = size;
        return std::uint64_t{storedWidth} >= 2 * std::uint64_t{size.width} &&
               std::uint64_t{storedHeight} >= 2 * std::uint64_t{size.height};
    };
    std::uint32_t primaryWidth = 0;
    std::uint32_t primaryHeight = 0;
    LoadedImage image = LoadHEIFOrThumbnail(path, largeEnough, primaryWidth, primaryHeight);
    if (image && thumbnail && (image.width != primaryWidth || image.height != primaryHeight))
        decidedSize = thumbnail;
    return image;
}
