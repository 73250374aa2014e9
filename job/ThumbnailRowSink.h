#pragma once

#include <cstdint>
#include <optional>

#include "formats/ImageRowSink.h"
#include "image/HalvingCascade.h"
#include "image/LinearResampler.h"
#include "job/SizingStage.h"

class CImage;

// Takes a streamed picture for the sizing stage of `sizing`: from the file's
// header it decides the power-of-two halvings the classic resampler would do
// for the thumbnail, and feeds the rows through them as they are decoded, so
// a large picture is never held whole; the linear resampler takes the rows
// and makes the thumbnail itself. With `autoOrient` the thumbnail is that of the
// turned picture, in stored terms (see ComputeStoredThumbnailSize). Without
// a reduction (no sizing, a size the stage refuses, a thumbnail less than
// half the picture) the picture is kept whole. The share of rows read is
// reported as the file's progress while it is decoded.
class ThumbnailRowSink : public ImageRowSink {
public:
    ThumbnailRowSink(const SizingSettings& sizing, bool autoOrient) : sizing_(sizing), autoOrient_(autoOrient) {}

    // The thumbnail size the sizing stage makes from the file's own size and
    // orientation, or nothing when it keeps or refuses the size. Begin
    // decides it from the delivered size unless a reader that reduces the
    // picture itself (JPEG DCT scaling) asked first with the file's size.
    const std::optional<ThumbnailSize>& Decide(std::uint32_t fileWidth, std::uint32_t fileHeight,
                                               std::uint8_t orientation);

    bool Begin(const ImageRowHeader& header) override;
    std::uint8_t* NextRow() override { return resampler_ ? resampler_->NextRow() : cascade_->NextRow(); }
    // Also reports the share of rows read (ReportFileProgress) each time
    // it reaches the next whole percent, so at most 100 times a picture.
    void RowDone() override;

    // The picture as halved (or resized, by the linear resampler), once every
    // row went in, and the header's metadata. `decidedSize` gets the
    // thumbnail size when the picture came out smaller than the file's or
    // already resized.
    CImage TakeImage(PictureMetadata& metadata, std::optional<ThumbnailSize>& decidedSize);

private:
    const SizingSettings& sizing_;
    bool autoOrient_;
    bool decided_ = false;
    std::uint32_t fileWidth_ = 0;
    std::uint32_t fileHeight_ = 0;
    std::optional<ThumbnailSize> thumbnail_;
    bool blueFirst_ = false;
    PictureMetadata metadata_;
    std::optional<CHalvingCascade> cascade_;
    std::optional<CLinearResampler> resampler_;
    std::uint32_t rowsTotal_ = 0;
    std::uint32_t rowsRead_ = 0;
    unsigned int percentReported_ = 0;
};
