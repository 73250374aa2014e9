#pragma once

#include <cstdint>
#include <vector>

#include "image/Image.h"

// The resampler's power-of-two halvings done row by row while a picture is
// decoded, so that the whole picture is never held: rows go in top row first
// (the CImage buffer's last row first), or bottom row first for files that
// store them so, and the result is the image that halving the whole picture
// that many times gives, bit for bit, odd last rows and columns dropped the
// same way.
class CHalvingCascade {
public:
    // A picture of width x height pixels of `channels` one-byte samples (1
    // to 4), halved halvingsX times across and halvingsY times down; its rows
    // come bottom row first when `bottomUp`.
    CHalvingCascade(std::uint32_t width, std::uint32_t height, std::uint32_t channels, int halvingsX, int halvingsY,
                    bool bottomUp = false);

    // Where the next row of the picture is to be written. Without halvings
    // that is the result's own row, so nothing is copied.
    std::uint8_t* NextRow();
    // The row NextRow gave is complete.
    void RowDone();
    // The halved image, once every row went in.
    CImage TakeResult();

private:
    struct Level {
        std::uint32_t inWidth = 0;
        std::uint32_t inHeight = 0;
        bool halveWidth = false;
        bool halveHeight = false;
        std::uint32_t rowsSeen = 0;
        std::vector<std::uint8_t> waiting; // the first row of a pair, waiting for its partner
        std::vector<std::uint8_t> means;
        std::vector<std::uint8_t> output;
    };

    void Feed(std::size_t level, const std::uint8_t* row);
    void HalveInto(Level& level, const std::uint8_t* lower, const std::uint8_t* upper, std::uint8_t* out) const;

    // The result's buffer row that the next finished row fills.
    std::uint32_t NextResultRow() const;

    std::uint32_t channels_;
    bool bottomUp_;
    std::vector<Level> levels_;
    std::vector<std::uint8_t> input_;
    CImage result_;
    std::uint32_t rowsLeft_;
};
