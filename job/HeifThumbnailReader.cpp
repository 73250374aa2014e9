#include "job/HeifThumbnailReader.h"

#include "formats/Heif.h"

LoadedImage ReadHeifForThumbnail(const SizingSettings& sizing, bool fast, const std::string& path,
                                 std::optional<ThumbnailSize>& decidedSize)
{
    std::optional<ThumbnailSize> thumbnail;
    const auto largeEnough = [&](std::uint32_t primaryWidth, std::uint32_t primaryHeight, std::uint32_t storedWidth,
                                 std::uint32_t storedHeight) {
        const ThumbnailSize size = ComputeThumbnailSize(sizing, primaryWidth, primaryHeight);
        if (!fast || !size.resize || !size.Makeable())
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
