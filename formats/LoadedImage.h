#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formats/CodecStatus.h"

// What a reader delivers from one read of a file: the pixel buffer in the
// CImage layout together with the size and depth it decoded. An empty
// `pixels` means the file was refused; the reason is in LastCodecFailure().
struct LoadedImage {
    std::unique_ptr<std::uint8_t[]> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 0;

    explicit operator bool() const { return pixels != nullptr; }
};

// Records the failure and returns an empty result, for `return RefuseImage(...)`.
LoadedImage RefuseImage(CodecStatus status, std::string reason = {});
