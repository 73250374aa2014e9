/*
 * Makes thumbnails from a camera RAW file by one of two routes. Fast mode tries the embedded
 * preview if it is large enough; failing that, the full picture is developed. Both size the
 * thumbnail from the full picture, so the route does not change the output's size.
 */
#include "job/RawThumbnailReader.h"

#include "formats/Jpeg.h"
#include "formats/RawFile.h"
#include "image/Image.h"
#include "job/DecodeScale.h"
#include "job/ThumbnailRowSink.h"

namespace {

// libjpeg's DCT scaling goes to 1/8.
constexpr std::uint32_t kMaxJpegScaleDenominator = 8;

bool TwiceOnBothAxes(std::uint32_t width, std::uint32_t height, const ThumbnailSize& thumbnail)
{
    return std::uint64_t{width} >= 2 * std::uint64_t{thumbnail.width} &&
           std::uint64_t{height} >= 2 * std::uint64_t{thumbnail.height};
}

// The preview into `sink`, which has decided the thumbnail from the full picture.
bool ReadPreview(RawFile& file, ThumbnailRowSink& sink)
{
    const std::uint8_t rawOrientation = file.Orientation();
    if (!file.UnpackPreview())
        return false;
    if (file.PreviewKind() == RawPreviewKind::Bitmap)
        return file.ReadBitmapPreview(sink);
    const std::span<const std::uint8_t> jpeg = file.JpegPreview();
    if (jpeg.empty())
        return RefuseCall(CodecStatus::Unsupported, "RAW preview of a kind not read");
    const auto chooseDenominator = [&file, &sink, rawOrientation](std::uint32_t width, std::uint32_t height,
                                                                  const PictureMetadata& read) -> std::uint32_t {
        // A preview that says how it is stored is shown its own way.
        const std::uint8_t orientation = read.orientation != 1 ? read.orientation : rawOrientation;
        // The full picture's size is passed, not the preview's `width` and `height`; the
        // orientation may differ from the one the caller decided with.
        const std::optional<ThumbnailSize>& thumbnail = sink.Decide(file.Width(), file.Height(), orientation);
        if (!thumbnail)
            return 1;
        // The reduction is measured on the preview's own pixels: 1920 x 1280 for a 320 x 213
        // thumbnail gives 2, as a quarter leaves only 480 of the 640 needed.
        return ChooseScaleDenominator(width, height, thumbnail->width, thumbnail->height, kMaxJpegScaleDenominator);
    };
    return DecodeJPEGRows(jpeg.data(), jpeg.size(), chooseDenominator, sink);
}

} // namespace

bool ReadRawForThumbnail(const std::vector<SizingSettings>& boxes, bool fast, bool autoOrient, const std::string& path,
                         std::vector<StreamedThumbnail>& thumbnails, PictureMetadata& metadata)
{
    RawFile file;
    if (!file.Open(path))
        return false;
    const std::uint8_t orientation = file.Orientation();
    if (fast && file.PreviewWidth() > 0 && file.PreviewHeight() > 0) {
        // Serves the preview attempt alone: a failed read may leave rows behind, so the full
        // picture gets a fresh sink.
        ThumbnailRowSink sink(boxes, autoOrient);
        const std::optional<ThumbnailSize>& thumbnail = sink.Decide(file.Width(), file.Height(), orientation);
        if (thumbnail && TwiceOnBothAxes(file.PreviewWidth(), file.PreviewHeight(), *thumbnail)) {
            if (ReadPreview(file, sink)) {
                thumbnails = sink.TakeImages(metadata);
                // A preview that says 1 takes the RAW's orientation, while one that says 6 keeps
                // it, matching the choice made while decoding.
                if (metadata.orientation == 1)
                    metadata.orientation = orientation;
                return true;
            }
            // Otherwise the preview's failure would still be on record after the full picture is
            // read successfully.
            ClearCodecFailure();
        }
    }
    ThumbnailRowSink sink(boxes, autoOrient);
    const std::optional<ThumbnailSize>& thumbnail = sink.Decide(file.Width(), file.Height(), orientation);
    // Half size still covers the thumbnail: 6000 x 4000 becomes about 3000 x 2000, enough for any
    // thumbnail up to that size.
    const bool halfSize = thumbnail && TwiceOnBothAxes(file.Width(), file.Height(), *thumbnail);
    if (!file.DevelopPicture(halfSize, sink))
        return false;
    thumbnails = sink.TakeImages(metadata);
    return true;
}
