/*
 * Feeds one decoded row stream to several boxes at once. Decide sizes every lane from the file's
 * dimensions, Begin gives each lane a linear resampler or a halving cascade, and then every
 * NextRow is followed by a RowDone, which shares the row out and moves the lanes on. TakeImages
 * comes last and moves the results and the metadata out. The row calls need at least one box,
 * because the reader's buffer comes from the first lane.
 */
#include "job/ThumbnailRowSink.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "formats/SwapRedBlue.h"
#include "image/FilterResize.h"
#include "image/Image.h"
#include "job/FileProgress.h"

ThumbnailRowSink::ThumbnailRowSink(const std::vector<SizingSettings>& boxes, bool autoOrient) : autoOrient_(autoOrient)
{
    lanes_.reserve(boxes.size());
    for (const SizingSettings& sizing : boxes)
        lanes_.push_back(Lane{sizing, std::nullopt, std::nullopt, std::nullopt});
}

// Width and height are maximised separately over the lanes: thumbnails of 100 x 50 and 40 x 80
// give 100 x 80, which need not be any one box's size.
const std::optional<ThumbnailSize>& ThumbnailRowSink::Decide(std::uint32_t fileWidth, std::uint32_t fileHeight,
                                                             std::uint8_t orientation)
{
    decided_ = true;
    fileWidth_ = fileWidth;
    fileHeight_ = fileHeight;
    needed_.reset();
    bool wholeNeeded = lanes_.empty();
    for (Lane& lane : lanes_) {
        const ThumbnailSize size = ComputeStoredThumbnailSize(lane.sizing, fileWidth, fileHeight,
                                                              autoOrient_ ? orientation : std::uint8_t{1});
        if (size.resize && size.Makeable()) {
            lane.thumbnail = size;
            if (!needed_)
                needed_ = size;
            needed_->width = std::max(needed_->width, size.width);
            needed_->height = std::max(needed_->height, size.height);
        } else {
            lane.thumbnail.reset(); // the sizing stage keeps the size or refuses it
            wholeNeeded = true;
        }
    }
    // Cleared after the loop, since a lane behind the one that needs the whole picture may have
    // set it again.
    if (wholeNeeded)
        needed_.reset();
    return needed_;
}

bool ThumbnailRowSink::Begin(const ImageRowHeader& header)
{
    // A reader that reduces the picture has decided already, from the file's own size; deciding
    // again here would replace that with the smaller delivered size.
    if (!decided_)
        Decide(header.width, header.height, header.metadata.orientation);
    blueFirst_ = header.blueFirst;
    metadata_ = header.metadata;
    rowsTotal_ = header.height;
    rowsRead_ = 0;
    percentReported_ = 0;
    wide_ = header.wideSamples;
    // A wide 48-bit pixel gives 48 / 16 = 3 channels in 6 bytes, a 24-bit one 24 / 8 = 3 channels
    // in 3 bytes.
    const std::uint32_t channels = header.bitsPerPixel / (wide_ ? 16 : 8);
    rowBytes_ = std::size_t{header.width} * (header.bitsPerPixel / 8);
    for (Lane& lane : lanes_) {
        lane.cascade.reset();
        lane.resampler.reset();
        if (lane.thumbnail && lane.sizing.resampler == ResamplerKind::Linear) {
            lane.resampler.emplace(header.width, header.height, channels, lane.thumbnail->width,
                                   lane.thumbnail->height, header.bottomUp, wide_);
            continue;
        }
        // A linear lane without a thumbnail also lands here: with no halvings the cascade keeps
        // the picture whole.
        int halvingsX = 0;
        int halvingsY = 0;
        if (lane.thumbnail) {
            halvingsX = std::max(0, CFilterResize::PrePassCount(header.width, lane.thumbnail->width));
            halvingsY = std::max(0, CFilterResize::PrePassCount(header.height, lane.thumbnail->height));
        }
        lane.cascade.emplace(header.width, header.height, channels, halvingsX, halvingsY, header.bottomUp);
    }
    // Must match the choice in NextRow: the buffer is needed just when the rows are deep and the
    // first lane is a cascade.
    wideRow_.resize(wide_ && !lanes_.front().resampler ? std::size_t{header.width} * channels : 0);
    return true;
}

bool ThumbnailRowSink::TakesWideSamples() const
{
    // One classic box is enough to refuse deep rows for all. The settings are asked, not the
    // lanes' resamplers, which exist only after Begin.
    return std::all_of(lanes_.begin(), lanes_.end(),
                       [](const Lane& lane) { return lane.sizing.resampler == ResamplerKind::Linear; });
}

std::uint8_t* ThumbnailRowSink::NextRow()
{
    // The reader writes into the first box's row when that box takes the
    // row at its depth; the others get it copied at theirs.
    Lane& first = lanes_.front();
    row_ = !wide_ || first.resampler ? first.NextRow() : reinterpret_cast<std::uint8_t*>(wideRow_.data());
    return row_;
}

void ThumbnailRowSink::RowDone()
{
    const auto* deep = reinterpret_cast<const std::uint16_t*>(row_);
    for (Lane& lane : lanes_) {
        // For the first lane this must give the pointer NextRow gave, or the row is copied
        // needlessly; with wideRow_ in use it differs, and the lane gets its samples cut, 0x12FF
        // to 0x12.
        std::uint8_t* row = lane.NextRow();
        if (row == row_)
            continue;
        if (!wide_ || lane.resampler) {
            std::memcpy(row, row_, rowBytes_);
            continue;
        }
        // A box that keeps the size takes each deep sample's high byte.
        for (std::size_t i = 0; i < rowBytes_ / 2; ++i)
            row[i] = static_cast<std::uint8_t>(deep[i] >> 8);
    }
    // A separate loop, because row_ may be the first lane's own buffer: it has to stay intact
    // until every other lane has its copy.
    for (Lane& lane : lanes_) {
        if (lane.resampler)
            lane.resampler->RowDone();
        else
            lane.cascade->RowDone();
    }
    ++rowsRead_;
    // The product is formed in 64 bits, as 32 would overflow beyond 42,949,672 rows. Of 300 rows,
    // the first two give 0 and report nothing; the third reports 1.
    const auto percent = static_cast<unsigned int>(std::uint64_t{rowsRead_} * 100 / std::max(rowsTotal_, 1u));
    if (percent > percentReported_) {
        percentReported_ = percent;
        ReportFileProgress(percent);
    }
}

std::vector<StreamedThumbnail> ThumbnailRowSink::TakeImages(PictureMetadata& metadata)
{
    metadata = std::move(metadata_);
    metadata.storedWidth = fileWidth_;
    metadata.storedHeight = fileHeight_;
    std::vector<StreamedThumbnail> thumbnails;
    thumbnails.reserve(lanes_.size());
    for (Lane& lane : lanes_) {
        StreamedThumbnail& thumbnail = thumbnails.emplace_back();
        thumbnail.image = lane.resampler ? lane.resampler->TakeResult() : lane.cascade->TakeResult();
        // Both resamplers treat every colour sample alike, so swapping the
        // thumbnail is swapping the whole picture.
        CImage& image = thumbnail.image;
        if (blueFirst_)
            SwapRedBlue(image.GetWidth(), image.GetHeight(), image.GetBitsPerPixel(), image.GetData());
        // Left empty when the picture came through at full size, so that the size can still be
        // computed from the picture itself.
        if (lane.thumbnail &&
            (lane.resampler || image.GetWidth() != fileWidth_ || image.GetHeight() != fileHeight_))
            thumbnail.decidedSize = lane.thumbnail;
    }
    return thumbnails;
}
