#include "image/FilterCrop.h"

#include <cstddef>
#include <cstring>

#include "image/PixelLoops.h"
#include "image/UninitialisedImage.h"

namespace {

// The kept columns left..right and buffer rows low..high, inclusive.
struct CropBox {
    std::uint32_t left;
    std::uint32_t right;
    std::uint32_t low;
    std::uint32_t high;
};

// Moves each edge of `box` inward past the columns or rows in which every
// pixel of the whole image is empty, stopping at the centre lines. The
// column scans run along rows, so memory is read in order: the new left edge
// is the first column that holds a non-empty pixel in any row.
template <std::size_t C, class IsEmpty>
void TrimMargins(const CImage& image, CropBox& box, IsEmpty isEmpty)
{
    const std::uint32_t width = image.GetWidth();
    const std::uint32_t height = image.GetHeight();
    const std::uint32_t centreColumn = width / 2;
    const std::uint32_t centreRow = height / 2;
    const std::uint8_t* pixels = image.GetData();
    auto pixel = [&](std::uint32_t x, std::uint32_t y) { return pixels + (std::size_t{y} * width + x) * C; };
    auto rowIsEmpty = [&](std::uint32_t y) {
        for (std::uint32_t x = 0; x < width; ++x)
            if (!isEmpty(pixel(x, y)))
                return false;
        return true;
    };

    // The edges never pass the centre column, so it bounds both scans; each
    // row can only bring an edge back toward its side of the image.
    std::uint32_t left = centreColumn;
    std::uint32_t right = centreColumn;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint32_t x = box.left;
        while (x < left && isEmpty(pixel(x, y)))
            ++x;
        left = x;
        x = box.right;
        while (x > right && isEmpty(pixel(x, y)))
            --x;
        right = x;
    }
    box.left = left;
    box.right = right;
    while (box.low < centreRow && rowIsEmpty(box.low))
        ++box.low;
    while (box.high > centreRow && rowIsEmpty(box.high))
        --box.high;
}

template <std::size_t C>
bool SameColour(const std::uint8_t* pixel, const std::uint8_t* reference)
{
    constexpr std::size_t kCompared = C < 3 ? C : 3;
    return std::memcmp(pixel, reference, kCompared) == 0;
}

} // namespace

CImage CFilterCrop::AutoCrop(const CImage& source) const
{
    const std::uint32_t channels = source.GetChannels();
    const std::uint32_t width = source.GetWidth();
    const std::uint32_t height = source.GetHeight();
    if (!source.GetData() || width == 0 || height == 0 || channels < 1 || channels > 4 ||
        source.GetBitsPerPixel() != channels * 8)
        return source;

    CropBox box{0, width - 1, 0, height - 1};
    WithPixelBytes(channels, [&](auto pixelBytes) {
        constexpr std::size_t C = decltype(pixelBytes)::value;
        if constexpr (C == 4)
            TrimMargins<C>(source, box, [](const std::uint8_t* pixel) { return pixel[3] == 0; });
        std::uint8_t reference[C];
        std::memcpy(reference, source.PixelAt(box.left, box.low), C);
        TrimMargins<C>(source, box, [&](const std::uint8_t* pixel) { return SameColour<C>(pixel, reference); });
    });
    return Crop(source, box.left, box.low, box.right - box.left + 1, box.high - box.low + 1);
}

CImage CFilterCrop::Crop(const CImage& source, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                         std::uint32_t height)
{
    // A rectangle inside the source fills every byte, so clearing can be skipped.
    const bool inside = source.GetData() && source.GetBitsPerPixel() == source.GetChannels() * 8 &&
                        std::uint64_t{x} + width <= source.GetWidth() && std::uint64_t{y} + height <= source.GetHeight();
    CImage result;
    if (inside)
        result = UninitialisedImage(width, height, source.GetChannels());
    else
        result.Allocate(width, height, source.GetChannels());
    CImage::CopyRegion(result, source, x, y, width, height);
    return result;
}
