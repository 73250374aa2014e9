/*
 * Gathers rows into one buffer that is stored bottom row first, whichever way the source delivers
 * them. Begin sizes the buffer, then NextRow and RowDone alternate, with the count of finished
 * rows choosing where the next one goes. A picture that is already whole skips the rows and is
 * adopted as it is. Take ends either path and moves the buffer out, so it works once per picture.
 */
#include "formats/WholeImageSink.h"

#include <utility>

#include "formats/ImageBounds.h"
#include "formats/SwapRedBlue.h"

bool WholeImageSink::Begin(const ImageRowHeader& header)
{
    header_ = header;
    pixels_ = AllocatePixels(header.width, header.height, header.bitsPerPixel / 8);
    rowBytes_ = std::size_t{header.width} * (header.bitsPerPixel / 8);
    rowsDone_ = 0;
    return true;
}

bool WholeImageSink::TakeWholePicture(ImageRowHeader header, std::unique_ptr<std::uint8_t[]> pixels)
{
    header_ = std::move(header);
    header_.bottomUp = true;
    pixels_ = std::move(pixels);
    rowBytes_ = std::size_t{header_.width} * (header_.bitsPerPixel / 8);
    rowsDone_ = header_.height;
    return true;
}

std::uint8_t* WholeImageSink::NextRow()
{
    // Top-down rows fill the buffer from its end: with a height of 4, the first goes to row 3 and
    // the last to row 0.
    const std::uint32_t row = header_.bottomUp ? rowsDone_ : header_.height - 1 - rowsDone_;
    return pixels_.get() + rowBytes_ * row;
}

LoadedImage WholeImageSink::Take()
{
    if (header_.blueFirst)
        SwapRedBlue(header_.width, header_.height, header_.bitsPerPixel, pixels_.get());
    LoadedImage image;
    image.pixels = std::move(pixels_);
    image.width = header_.width;
    image.height = header_.height;
    image.bitsPerPixel = header_.bitsPerPixel;
    image.orientation = header_.metadata.orientation;
    image.iccProfile = std::move(header_.metadata.iccProfile);
    return image;
}
