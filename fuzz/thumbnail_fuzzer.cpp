// Streams a file straight into a thumbnail, as the pipeline does: the
// readers' rows go through the row sink into the halving cascade, a path the
// whole-picture decoder targets do not reach. The first byte picks the format
// and the box; the rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "formats/FormatTable.h"
#include "formats/ImageBounds.h"
#include "image/Image.h"
#include "job/StreamedThumbnailReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const ImageFormatId kStreamed[] = {ImageFormatId::Png, ImageFormatId::Bmp, ImageFormatId::Tga,
                                              ImageFormatId::Tiff, ImageFormatId::Jpeg};
    const ImageFormat* format = FindImageFormat(kStreamed[data[0] % 5]);
    if (!format || !CanReadForThumbnail(*format))
        return 0;
    // The readers take a path; the file lives in memory-backed /dev/shm.
    static const std::string path = "/dev/shm/plavenor-thumbnail-fuzz-" + std::to_string(getpid());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    const ScopedImagePixelLimit limit(std::uint64_t{1} << 22);
    SizingSettings sizing;
    sizing.autoFit = (data[0] & 0x08) == 0;
    sizing.stretch = !sizing.autoFit;
    sizing.width = 1u + (data[0] >> 4);
    sizing.height = 1u + ((data[0] >> 5) ^ 3u);
    std::vector<StreamedThumbnail> thumbnails;
    PictureMetadata metadata;
    if (ReadForThumbnail({sizing}, (data[0] & 0x04) != 0, true, *format, path, thumbnails, metadata) &&
        thumbnails.size() == 1 && thumbnails[0].image.GetData()) {
        const CImage& image = thumbnails[0].image;
        volatile std::uint8_t last = image.GetData()[CImage::ByteCount(image.GetWidth(), image.GetHeight(),
                                                                        image.GetBytesPerPixel()) - 1];
        (void)last;
    }
    return 0;
}
