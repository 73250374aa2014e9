#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/Image.h"
#include "image/LanczosAxis.h"

// Resizes a picture of sRGB samples (one byte each, or two for deep
// sources, kept to the last step) in linear light, fed row by row
// as it is decoded, so that a large picture is never held whole. Samples go
// to 16-bit linear light through a table, with alpha premultiplied (grey
// and grey+alpha stay on one colour channel). While the reduction left is at
// least twice what the kernel does, 2:1 box halvings shrink the rows as they
// come, an odd last row or column kept as a pixel of its own; the rest, and
// any enlarging, is a separable Lanczos-3 (see LanczosAxis) in fixed point.
// The result comes back to sRGB through a table that rounds to the nearest
// level.
//
// Rows go in top row first (the CImage buffer's last row first), or bottom
// row first when `bottomUp`; either order gives the same bytes, so a picture
// resized whole and one resized as it streams in are the same.
class CLinearResampler {
public:
    // With `wideSamples`, the rows hold two-byte samples in the machine's
    // order (65535 for white).
    CLinearResampler(std::uint32_t width, std::uint32_t height, std::uint32_t channels, std::uint32_t targetWidth,
                     std::uint32_t targetHeight, bool bottomUp = false, bool wideSamples = false);

    // Where the next row of the picture is to be written.
    std::uint8_t* NextRow() { return reinterpret_cast<std::uint8_t*>(input_.data()); }
    // The row NextRow gave is complete.
    void RowDone();
    // The resized image, once every row went in.
    CImage TakeResult();

    // A new width x height image of the source, fed whole. Only 1 to 4
    // samples per pixel, of one byte or two (bits per pixel 16 x channels),
    // are supported: any other source gives an
    // empty image; a source or target without pixels gives a zero-filled
    // image of the target size.
    static CImage Resize(const CImage& source, std::uint32_t width, std::uint32_t height);

    // How many 2:1 halvings come before the kernel for one axis: they stop
    // while the kernel still has a reduction of at least 2 to do.
    static int HalvingCount(std::uint32_t sourceSize, std::uint32_t targetSize);

private:
    struct Level {
        std::uint32_t inWidth = 0;
        std::uint32_t inHeight = 0;
        bool halveWidth = false;
        bool halveHeight = false;
        std::uint32_t rowsSeen = 0;
        std::vector<std::uint32_t> waiting; // the sums of the first row of a pair, waiting for its partner
        std::vector<std::uint16_t> output;
    };

    // What a level does with the next row it takes: passes it on alone,
    // keeps it waiting for its partner, or pairs it with the one waiting.
    enum class Turn { Alone, Waits, Pairs };
    Turn NextTurn(Level& level);

    // Takes a row of the picture at `level` (past the last level: of the
    // halved picture).
    void Feed(std::size_t level, const std::uint16_t* row);
    // Takes a row at `level` of C samples a pixel, which
    // sumsAcross(store) sums across, handing each sum to store(index, sum):
    // keeps the sums waiting, or passes on the row's box means.
    template <std::size_t C, class SumsAcross>
    void Halve(std::size_t level, SumsAcross&& sumsAcross);
    // Filters one row of the halved picture across, into the rows the
    // vertical pass reads.
    void FilterAcross(const std::uint16_t* row);

    std::uint32_t channels_;
    bool bottomUp_;
    bool wideSamples_;
    std::uint32_t targetWidth_;
    std::uint32_t targetHeight_;
    std::vector<Level> levels_;
    std::vector<std::uint16_t> input_;
    std::vector<std::uint16_t> linear_;
    std::uint32_t halvedWidth_;
    std::uint32_t halvedHeight_;
    std::uint32_t rowsLeft_;
    std::optional<LanczosAxis> across_;
    std::optional<LanczosAxis> down_;
    // The halved picture filtered across, one row of targetWidth pixels per
    // halved row, in buffer order.
    std::vector<std::int32_t> filtered_;
};
