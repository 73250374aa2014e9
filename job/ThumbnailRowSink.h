#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/ImageRowSink.h"
#include "image/HalvingCascade.h"
#include "image/LinearResampler.h"
#include "job/SizingStage.h"
#include "job/StreamedThumbnail.h"

// Takes a streamed picture for the sizing stage of each of `boxes` (the
// job's sizing, one box each): from the file's header it decides, per box,
// the power-of-two halvings the classic resampler would do for the
// thumbnail, and feeds the rows through them as they are decoded, so a large
// picture is never held whole; the linear resampler takes the rows and makes
// the thumbnail itself. Every box gets each decoded row, so each result is
// the one a read for that box alone gives. With `autoOrient` the thumbnail is that
// of the turned picture, in stored terms (see ComputeStoredThumbnailSize).
// Without a reduction (no sizing, a size the stage refuses, a thumbnail less
// than half the picture) the picture is kept whole. The share of rows read is
// reported as the file's progress while it is decoded.
class ThumbnailRowSink : public ImageRowSink {
public:
    ThumbnailRowSink(const std::vector<SizingSettings>& boxes, bool autoOrient);

    // What a reader that reduces the picture itself (JPEG DCT scaling, a
    // stored preview) must keep, from the file's own size and orientation:
    // the widest and the tallest thumbnail of the boxes, or nothing when a
    // box keeps or refuses the size and so needs the whole picture. Begin
    // decides it from the delivered size unless such a reader asked first.
    const std::optional<ThumbnailSize>& Decide(std::uint32_t fileWidth, std::uint32_t fileHeight,
                                               std::uint8_t orientation);

    bool Begin(const ImageRowHeader& header) override;
    // With the linear resampler: it keeps deep samples to its last step. A
    // box that keeps the size takes each sample's high byte, as the readers
    // give it otherwise.
    bool TakesWideSamples() const override;
    std::uint8_t* NextRow() override;
    // Also reports the share of rows read (ReportFileProgress) each time
    // it reaches the next whole percent, so at most 100 times a picture.
    void RowDone() override;

    // One picture per box, in the boxes' order, as halved (or resized, by the
    // linear resampler), once every row went in, and the header's metadata.
    std::vector<StreamedThumbnail> TakeImages(PictureMetadata& metadata);

private:
    // One box's reduction of the rows.
    struct Lane {
        SizingSettings sizing;
        std::optional<ThumbnailSize> thumbnail;
        std::optional<CHalvingCascade> cascade;
        std::optional<CLinearResampler> resampler;

        std::uint8_t* NextRow() { return resampler ? resampler->NextRow() : cascade->NextRow(); }
    };

    std::vector<Lane> lanes_;
    bool autoOrient_;
    bool decided_ = false;
    std::uint32_t fileWidth_ = 0;
    std::uint32_t fileHeight_ = 0;
    std::optional<ThumbnailSize> needed_;
    bool blueFirst_ = false;
    PictureMetadata metadata_;
    std::size_t rowBytes_ = 0;
    std::uint8_t* row_ = nullptr;
    // The rows hold deep samples; a first box that keeps the size takes
    // them cut, so they are read into wideRow_ first.
    bool wide_ = false;
    std::vector<std::uint16_t> wideRow_;
    std::uint32_t rowsTotal_ = 0;
    std::uint32_t rowsRead_ = 0;
    unsigned int percentReported_ = 0;
};
