#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Every reader checks a declared size here, right after reading the header and
// before allocating anything large.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;

// The bound CheckImageSize applies on this thread: kMaxImagePixels unless a
// ScopedImagePixelLimit lowers it (hostile-input tests do, so that decoding
// thousands of damaged headers stays quick).
std::uint64_t ImagePixelLimit();

class ScopedImagePixelLimit {
public:
    explicit ScopedImagePixelLimit(std::uint64_t limit);
    ~ScopedImagePixelLimit();
    ScopedImagePixelLimit(const ScopedImagePixelLimit&) = delete;
    ScopedImagePixelLimit& operator=(const ScopedImagePixelLimit&) = delete;

private:
    std::uint64_t previous_;
};

// True when width and height are positive and width * height is at most
// ImagePixelLimit(). Otherwise records BadHeader (zero or negative size) or
// TooLarge and returns false.
bool CheckImageSize(std::int64_t width, std::int64_t height);

// A buffer of width * height * bytesPerPixel bytes for a size that passed
// CheckImageSize. Not initialised.
std::unique_ptr<std::uint8_t[]> AllocatePixels(std::uint32_t width, std::uint32_t height,
                                               std::uint32_t bytesPerPixel);
