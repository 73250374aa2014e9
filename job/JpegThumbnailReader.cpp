#include "job/JpegThumbnailReader.h"

#include <algorithm>

#include "formats/Jpeg.h"
#include "image/FilterResize.h"
#include "image/HalvingCascade.h"
#include "image/Image.h"
#include "job/JpegScale.h"

namespace {

// Feeds the decoded rows through the halvings the resampler would do on
// the delivered picture for the thumbnail size.
class ThumbnailRowSink : public JpegRowSink {
public:
    explicit ThumbnailRowSink(const std::optional<ThumbnailSize>& thumbnail) : thumbnail_(thumbnail) {}

    bool Begin(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel) override
    {
        int halvingsX = 0;
        int halvingsY = 0;
        if (thumbnail_) {
            halvingsX = std::max(0, CFilterResize::PrePassCount(width, thumbnail_->width));
            halvingsY = std::max(0, CFilterResize::PrePassCount(height, thumbnail_->height));
        }
        cascade_.emplace(width, height, bitsPerPixel / 8, halvingsX, halvingsY);
        return true;
    }
    std::uint8_t* NextRow() override { return cascade_->NextRow(); }
    void RowDone() override { cascade_->RowDone(); }
    CImage TakeImage() { return cascade_->TakeResult(); }

private:
    const std::optional<ThumbnailSize>& thumbnail_;
    std::optional<CHalvingCascade> cascade_;
};

} // namespace

bool ReadJpegForThumbnail(const SizingSettings& sizing, bool fast, bool autoOrient, const std::string& path,
                          CImage& image, PictureMetadata& metadata, std::optional<ThumbnailSize>& decidedSize)
{
    // Set from the header, before the first row: the thumbnail size when the
    // sizing stage will make one, else nothing (the picture stays whole).
    std::optional<ThumbnailSize> thumbnail;
    std::uint32_t fileWidth = 0;
    std::uint32_t fileHeight = 0;
    const auto chooseDenominator = [&](std::uint32_t width, std::uint32_t height,
                                       const PictureMetadata& read) -> std::uint32_t {
        fileWidth = width;
        fileHeight = height;
        metadata = read;
        const ThumbnailSize size =
            ComputeStoredThumbnailSize(sizing, width, height, autoOrient ? metadata.orientation : std::uint8_t{1});
        if (!size.resize || !size.Makeable())
            return 1; // the sizing stage keeps the size or refuses it
        thumbnail = size;
        return fast ? ChooseJpegScaleDenominator(width, height, size.width, size.height) : 1;
    };
    ThumbnailRowSink sink(thumbnail);
    if (!ReadJPEGRows(path, chooseDenominator, sink))
        return false;
    image = sink.TakeImage();
    if (thumbnail && (image.GetWidth() != fileWidth || image.GetHeight() != fileHeight))
        decidedSize = thumbnail;
    return true;
}
