#include "formats/BmpRunLength.h"

#include "formats/CodecStatus.h"

namespace {

constexpr std::uint8_t kEscape = 0;
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kMove = 2;

// The index of pixel `i` of an absolute stretch packed at `bitsPerIndex`:
// whole bytes for RLE8, the high nibble first for RLE4.
std::uint8_t PackedIndex(const std::uint8_t* packed, std::uint32_t i, std::uint32_t bitsPerIndex)
{
    if (bitsPerIndex == 8)
        return packed[i];
    const std::uint8_t pair = packed[i / 2];
    return i % 2 == 0 ? static_cast<std::uint8_t>(pair >> 4) : static_cast<std::uint8_t>(pair & 0x0F);
}

bool Overrun()
{
    SetCodecFailure(CodecStatus::Corrupt, "BMP run reaches outside the image");
    return false;
}

} // namespace

bool DecodeBmpRunLength(const std::uint8_t* data, std::size_t size, std::uint32_t bitsPerIndex, std::uint32_t width,
                        std::uint32_t height, std::uint8_t* indices)
{
    // Writers such as ImageMagick encode whole stored rows, padding included:
    // runs may reach into the padding, whose pixels are dropped.
    const std::uint32_t storedWidth =
        static_cast<std::uint32_t>((std::uint64_t{width} * bitsPerIndex + 31) / 32 * 32 / bitsPerIndex);
    // Stores `count` indices from x on, those left of the right edge only.
    const auto place = [&](std::uint32_t x, std::uint32_t y, std::uint32_t count, auto indexAt) {
        if (!indices)
            return;
        std::uint8_t* out = indices + std::size_t{width} * y;
        for (std::uint32_t i = 0; i < count && x + i < width; ++i)
            out[x + i] = indexAt(i);
    };

    std::size_t pos = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    while (pos + 2 <= size) {
        const std::uint8_t count = data[pos];
        const std::uint8_t value = data[pos + 1];
        pos += 2;
        if (count != kEscape) {
            // Encoded run: `count` pixels of one index (RLE8) or of two
            // alternating indices (RLE4).
            if (y >= height || count > storedWidth - x)
                return Overrun();
            const std::uint8_t first = bitsPerIndex == 8 ? value : static_cast<std::uint8_t>(value >> 4);
            const std::uint8_t second = bitsPerIndex == 8 ? value : static_cast<std::uint8_t>(value & 0x0F);
            place(x, y, count, [&](std::uint32_t i) { return i % 2 == 0 ? first : second; });
            x += count;
            continue;
        }
        if (value == kEndOfLine) {
            x = 0;
            ++y;
        } else if (value == kEndOfBitmap) {
            return true;
        } else if (value == kMove) {
            if (pos + 2 > size)
                break;
            const std::uint32_t right = data[pos];
            const std::uint32_t up = data[pos + 1];
            pos += 2;
            if (right > storedWidth - x || up > height - y)
                return Overrun();
            x += right;
            y += up;
        } else {
            // Absolute stretch: `value` packed indices, padded to a 16-bit boundary.
            const std::uint32_t stretch = value;
            const std::size_t packedBytes = (std::size_t{stretch} * bitsPerIndex + 7) / 8;
            if (pos + packedBytes > size)
                break;
            if (y >= height || stretch > storedWidth - x)
                return Overrun();
            const std::uint8_t* packed = data + pos;
            place(x, y, stretch, [&](std::uint32_t i) { return PackedIndex(packed, i, bitsPerIndex); });
            x += stretch;
            pos += packedBytes + packedBytes % 2;
        }
    }
    // Without an end-of-bitmap mark the data must at least have filled every row.
    if (y >= height || (y == height - 1 && x >= width))
        return true;
    SetCodecFailure(CodecStatus::Truncated, "BMP run-length data ends early");
    return false;
}
