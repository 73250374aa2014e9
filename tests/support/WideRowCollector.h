#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/ImageRowSink.h"
#include "image/Image.h"

// Collects a reader's picture as a sink that takes deep samples whole gets
// it, in the CImage layout (two-byte samples in the machine's order when
// the reader gave them so).
class WideRowCollector : public ImageRowSink {
public:
    bool Begin(const ImageRowHeader& header) override
    {
        header_ = header;
        rowBytes_ = std::size_t{header.width} * (header.bitsPerPixel / 8);
        rows_.assign((rowBytes_ * header.height + 1) / 2, 0);
        rowsDone_ = 0;
        return true;
    }
    bool TakesWideSamples() const override { return true; }
    std::uint8_t* NextRow() override
    {
        const std::uint32_t row = header_.bottomUp ? rowsDone_ : header_.height - 1 - rowsDone_;
        return reinterpret_cast<std::uint8_t*>(rows_.data()) + rowBytes_ * row;
    }
    void RowDone() override { ++rowsDone_; }

    bool Deep() const { return header_.wideSamples; }
    CImage Picture() const
    {
        const std::uint32_t channels = header_.bitsPerPixel / (header_.wideSamples ? 16 : 8);
        CImage picture;
        picture.SetData(reinterpret_cast<const std::uint8_t*>(rows_.data()), header_.width, header_.height, channels,
                        header_.bitsPerPixel);
        return picture;
    }

private:
    ImageRowHeader header_;
    std::size_t rowBytes_ = 0;
    std::vector<std::uint16_t> rows_;
    std::uint32_t rowsDone_ = 0;
};
