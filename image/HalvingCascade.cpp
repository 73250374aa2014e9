/*
 * Halves a picture row by row through a chain of levels, each working 2:1 across, down or both.
 * The caller writes a row where NextRow points and then calls RowDone, which pushes it into Feed;
 * a level keeps the row as the first of a pair, drops it, or passes a halved row to the next
 * level, and past the last level the row is copied into the result. rowsLeft_ counts the result
 * rows still to be filled and so also gives the place of the next one.
 */
#include "image/HalvingCascade.h"

#include <cstring>
#include <utility>

#include "image/BoxHalving.h"
#include "image/PixelLoops.h"
#include "image/UninitialisedImage.h"

CHalvingCascade::CHalvingCascade(std::uint32_t width, std::uint32_t height, std::uint32_t channels, int halvingsX,
                                 int halvingsY, bool bottomUp)
    : channels_(channels), bottomUp_(bottomUp)
{
    // Taken before the loop shrinks width, since input rows arrive at full size.
    const std::size_t inputBytes = std::size_t{width} * channels;
    while (halvingsX > 0 || halvingsY > 0) {
        // Never down to nothing, whatever the counts asked.
        Level level;
        level.inWidth = width;
        level.inHeight = height;
        // A 3 x 1 picture asked for two halvings each way gets one level, 3 to 1 across, and then
        // the loop stops.
        level.halveWidth = halvingsX > 0 && width >= 2;
        level.halveHeight = halvingsY > 0 && height >= 2;
        if (!level.halveWidth && !level.halveHeight)
            break;
        if (level.halveWidth)
            width >>= 1;
        if (level.halveHeight)
            height >>= 1;
        if (level.halveHeight)
            level.waiting.resize(std::size_t{level.inWidth} * channels);
        if (level.halveWidth)
            level.means.resize(2 * std::size_t{width} * channels - channels);
        level.output.resize(std::size_t{width} * channels);
        levels_.push_back(std::move(level));
        --halvingsX;
        --halvingsY;
    }
    if (!levels_.empty())
        input_.resize(inputBytes);
    result_ = UninitialisedImage(width, height, channels);
    rowsLeft_ = height;
}

std::uint32_t CHalvingCascade::NextResultRow() const
{
    if (rowsLeft_ == 0)
        return 0;
    // Of 4 rows with 3 left, the next is buffer row 1 bottom up and row 2 top down.
    return bottomUp_ ? result_.GetHeight() - rowsLeft_ : rowsLeft_ - 1;
}

std::uint8_t* CHalvingCascade::NextRow()
{
    if (levels_.empty())
        return result_.PixelAt(0, NextResultRow());
    return input_.data();
}

void CHalvingCascade::RowDone()
{
    if (levels_.empty()) {
        if (rowsLeft_ > 0)
            --rowsLeft_;
        return;
    }
    Feed(0, input_.data());
}

void CHalvingCascade::Feed(std::size_t index, const std::uint8_t* row)
{
    if (index == levels_.size()) {
        if (rowsLeft_ > 0) {
            std::memcpy(result_.PixelAt(0, NextResultRow()), row, std::size_t{result_.GetWidth()} * channels_);
            --rowsLeft_;
        }
        return;
    }
    Level& level = levels_[index];
    const std::uint32_t seen = level.rowsSeen++;
    if (!level.halveHeight) {
        HalveInto(level, row, nullptr, level.output.data());
        Feed(index + 1, level.output.data());
        return;
    }
    // Buffer rows 2y and 2y + 1 pair up from the bottom, so with an odd
    // height the top row has no partner: it comes first top down, last
    // bottom up.
    const std::uint32_t unpaired = level.inHeight % 2;
    // With height 5 top down, row 0 is dropped and rows 1 and 2 count as 0 and 1, a pair.
    const std::uint32_t paired = bottomUp_ ? seen : seen - unpaired;
    if (bottomUp_ ? seen >= level.inHeight - unpaired : seen < unpaired)
        return;
    if (paired % 2 == 0) {
        std::memcpy(level.waiting.data(), row, level.waiting.size());
        return;
    }
    // The waiting row came first, so it is the lower one only when rows arrive bottom up.
    const std::uint8_t* lower = bottomUp_ ? level.waiting.data() : row;
    const std::uint8_t* upper = bottomUp_ ? row : level.waiting.data();
    HalveInto(level, lower, upper, level.output.data());
    Feed(index + 1, level.output.data());
}

void CHalvingCascade::HalveInto(Level& level, const std::uint8_t* lower, const std::uint8_t* upper,
                                std::uint8_t* out) const
{
    const std::size_t width = level.halveWidth ? level.inWidth >> 1 : level.inWidth;
    WithPixelBytes(channels_, [&](auto pixelBytes) {
        HalveRow<decltype(pixelBytes)::value>(lower, upper, out, width, level.halveWidth, level.halveHeight,
                                              level.means.data());
    });
}

CImage CHalvingCascade::TakeResult() { return std::move(result_); }
