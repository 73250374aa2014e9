#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Every reader checks a declared size here, right after reading the header and
// before allocating anything large.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;

// The bound CheckImageSize applies on this thread: kMaxImagePixels unless a
// ScopedImagePixelLimit changes it. A job sets its --max-pixels bound for
// each file it converts; hostile-input tests lower it, so that decoding
// thousands of damaged headers stays quick.
std::uint64_t ImagePixelLimit();

// The bytes of a picture at ImagePixelLimit() of `bytesPerPixel` bytes a
// pixel, at most `ceiling`: the allocation caps the libraries are given
// follow the bound without overflowing their own types.
std::uint64_t ImagePixelLimitBytes(std::uint64_t bytesPerPixel, std::uint64_t ceiling);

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
// TooLarge, whose reason names the bound and the --max-pixels option that
// moves it, and returns false.
bool CheckImageSize(std::int64_t width, std::int64_t height);

// A buffer of width * height * bytesPerPixel bytes for a size that passed
// CheckImageSize. Not initialised.
std::unique_ptr<std::uint8_t[]> AllocatePixels(std::uint32_t width, std::uint32_t height,
                                               std::uint32_t bytesPerPixel);
