#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "formats/PictureMetadata.h"

// What a streaming reader knows of the picture before its first row.
struct ImageRowHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 0; // 8, 16, 24 or 32: one-byte samples; twice that with wideSamples
    // The rows come bottom row first (the CImage buffer's order) instead of
    // top row first.
    bool bottomUp = false;
    // Colour rows hold B G R (A), as BMP and TGA store them: the sink swaps
    // red and blue once, on what it keeps, instead of in every row.
    bool blueFirst = false;
    // What the file says about showing its pixels (orientation, ICC
    // profile), as LoadedImage carries it for whole reads.
    PictureMetadata metadata{};
    // The samples are two bytes each, in the machine's order (65535 for
    // white): only for a sink that TakesWideSamples.
    bool wideSamples = false;
};

// Takes a picture row by row as a reader decodes it, for readers that keep
// less than the whole picture. Every row comes, in the order the header
// says, unless the reader refuses the file on the way.
class ImageRowSink {
public:
    virtual ~ImageRowSink() = default;
    // Before the first row. False refuses the picture; the sink records the reason.
    virtual bool Begin(const ImageRowHeader& header) = 0;
    // Whether the rows of a deep picture may come as they are, two bytes a
    // sample; asked before Begin. Otherwise readers keep each sample's high
    // byte.
    virtual bool TakesWideSamples() const { return false; }
    // Where the next row is to be written: width * bitsPerPixel / 8 bytes,
    // aligned for two-byte samples.
    virtual std::uint8_t* NextRow() = 0;
    // The row NextRow gave is complete.
    virtual void RowDone() = 0;

    // Instead of Begin and the rows: a picture the reader had to decode whole
    // first (interlaced PNG, libtiff's RGBA interface), in the CImage layout,
    // bottom row first. A sink that keeps pictures whole takes the buffer as
    // it is; the others get its rows.
    virtual bool TakeWholePicture(ImageRowHeader header, std::unique_ptr<std::uint8_t[]> pixels)
    {
        header.bottomUp = true;
        if (!Begin(header))
            return false;
        const std::size_t rowBytes = std::size_t{header.width} * (header.bitsPerPixel / 8);
        for (std::uint32_t y = 0; y < header.height; ++y) {
            std::memcpy(NextRow(), pixels.get() + rowBytes * y, rowBytes);
            RowDone();
        }
        return true;
    }
};

// Asked by readers that can reduce a picture while decoding it (JPEG's DCT
// scaling, WebP's scaled decoding), with the size the header declares and
// the file's metadata, before the first row: answers the denominator d the
// picture is read at, ceil(width / d) x ceil(height / d); 1 for every pixel.
using RowScaleChooser =
    std::function<std::uint32_t(std::uint32_t width, std::uint32_t height, const PictureMetadata& metadata)>;
