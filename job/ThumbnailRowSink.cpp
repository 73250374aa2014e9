#include "job/ThumbnailRowSink.h"

#include <algorithm>
#include <utility>

#include "formats/SwapRedBlue.h"
#include "image/FilterResize.h"
#include "image/Image.h"
#include "job/FileProgress.h"

const std::optional<ThumbnailSize>& ThumbnailRowSink::Decide(std::uint32_t fileWidth, std::uint32_t fileHeight,
                                                             std::uint8_t orientation)
{
    decided_ = true;
    fileWidth_ = fileWidth;
    fileHeight_ = fileHeight;
    const ThumbnailSize size = ComputeStoredThumbnailSize(sizing_, fileWidth, fileHeight, autoOrient_ ? orientation : std::uint8_t{1});
    if (size.resize && size.Makeable())
        thumbnail_ = size;
    else
        thumbnail_.reset(); // the sizing stage keeps the size or refuses it
    return thumbnail_;
}

bool ThumbnailRowSink::Begin(const ImageRowHeader& header)
{
    if (!decided_)
        Decide(header.width, header.height, header.metadata.orientation);
    blueFirst_ = header.blueFirst;
    metadata_ = header.metadata;
    rowsTotal_ = header.height;
    rowsRead_ = 0;
    percentReported_ = 0;
    cascade_.reset();
    resampler_.reset();
    if (thumbnail_ && sizing_.resampler == ResamplerKind::Linear) {
        resampler_.emplace(header.width, header.height, header.bitsPerPixel / 8, thumbnail_->width,
                           thumbnail_->height, header.bottomUp);
        return true;
    }
    int halvingsX = 0;
    int halvingsY = 0;
    if (thumbnail_) {
        halvingsX = std::max(0, CFilterResize::PrePassCount(header.width, thumbnail_->width));
        halvingsY = std::max(0, CFilterResize::PrePassCount(header.height, thumbnail_->height));
    }
    cascade_.emplace(header.width, header.height, header.bitsPerPixel / 8, halvingsX, halvingsY, header.bottomUp);
    return true;
}

void ThumbnailRowSink::RowDone()
{
    if (resampler_)
        resampler_->RowDone();
    else
        cascade_->RowDone();
    ++rowsRead_;
    const auto percent = static_cast<unsigned int>(std::uint64_t{rowsRead_} * 100 / std::max(rowsTotal_, 1u));
    if (percent > percentReported_) {
        percentReported_ = percent;
        ReportFileProgress(percent);
    }
}

CImage ThumbnailRowSink::TakeImage(PictureMetadata& metadata, std::optional<ThumbnailSize>& decidedSize)
{
    metadata = std::move(metadata_);
    metadata.storedWidth = fileWidth_;
    metadata.storedHeight = fileHeight_;
    CImage image = resampler_ ? resampler_->TakeResult() : cascade_->TakeResult();
    // Both resamplers treat every colour sample alike, so swapping the
    // thumbnail is swapping the whole picture.
    if (blueFirst_)
        SwapRedBlue(image.GetWidth(), image.GetHeight(), image.GetBitsPerPixel(), image.GetData());
    if (thumbnail_ && (resampler_ || image.GetWidth() != fileWidth_ || image.GetHeight() != fileHeight_))
        decidedSize = thumbnail_;
    return image;
}
