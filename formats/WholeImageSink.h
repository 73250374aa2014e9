#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/ImageRowSink.h"
#include "formats/LoadedImage.h"

// Collects a streamed picture whole, in the CImage layout, for the readers'
// Load and Decode entry points.
class WholeImageSink : public ImageRowSink {
public:
    bool Begin(const ImageRowHeader& header) override;
    std::uint8_t* NextRow() override;
    void RowDone() override { ++rowsDone_; }
    bool TakeWholePicture(ImageRowHeader header, std::unique_ptr<std::uint8_t[]> pixels) override;
    // The picture with the header's metadata; call once every row went in.
    LoadedImage Take();

private:
    ImageRowHeader header_;
    std::unique_ptr<std::uint8_t[]> pixels_;
    std::size_t rowBytes_ = 0;
    std::uint32_t rowsDone_ = 0;
};

// Runs `read` into a WholeImageSink: the picture, or nothing when it failed.
template <class Read>
LoadedImage ReadWholeImage(const Read& read)
{
    WholeImageSink sink;
    if (!read(sink))
        return {};
    return sink.Take();
}
