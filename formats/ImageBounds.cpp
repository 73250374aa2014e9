/*
 * Holds one pixel bound per thread, from which both the size check and the byte caps are worked
 * out. A scope object saves the old bound and puts it back, so nested scopes must end in reverse
 * order, on the thread that opened them.
 */
#include "formats/ImageBounds.h"

#include <string>

#include "formats/CodecStatus.h"
#include "image/Image.h"

namespace {
// A new thread starts at the default, not at its creator's bound.
thread_local std::uint64_t pixelLimit = kMaxImagePixels;
}

std::uint64_t ImagePixelLimit() { return pixelLimit; }

ScopedImagePixelLimit::ScopedImagePixelLimit(std::uint64_t limit) : previous_(pixelLimit) { pixelLimit = limit; }

ScopedImagePixelLimit::~ScopedImagePixelLimit() { pixelLimit = previous_; }

std::uint64_t ImagePixelLimitBytes(std::uint64_t bytesPerPixel, std::uint64_t ceiling)
{
    // Dividing avoids overflow: at 2^28 pixels of 8 bytes, a ceiling of 2147483647 gives
    // 268435455, below the bound, so the ceiling is returned.
    if (bytesPerPixel != 0 && pixelLimit > ceiling / bytesPerPixel)
        return ceiling;
    return pixelLimit * bytesPerPixel;
}

bool CheckImageSize(std::int64_t width, std::int64_t height)
{
    if (width <= 0 || height <= 0) {
        SetCodecFailure(CodecStatus::BadHeader,
                        "invalid image size " + std::to_string(width) + " x " + std::to_string(height));
        return false;
    }
    // Testing each side first keeps the product from wrapping: at the default bound it is at most
    // 2^56.
    if (static_cast<std::uint64_t>(width) > pixelLimit || static_cast<std::uint64_t>(height) > pixelLimit ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > pixelLimit) {
        SetCodecFailure(CodecStatus::TooLarge, "image of " + std::to_string(width) + " x " + std::to_string(height) +
                                                   " pixels is larger than the " + std::to_string(pixelLimit) +
                                                   "-pixel bound (see --max-pixels)");
        return false;
    }
    return true;
}

std::unique_ptr<std::uint8_t[]> AllocatePixels(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerPixel)
{
    // std::make_unique would zero the bytes first.
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[CImage::ByteCount(width, height, bytesPerPixel)]);
}
