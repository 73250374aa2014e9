#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/CodecStatus.h"

// What a reader delivers from one read of a file: the pixel buffer in the
// CImage layout together with the size and depth it decoded. An empty
// `pixels` means the file was refused; the reason is in LastCodecFailure().
struct LoadedImage {
    std::unique_ptr<std::uint8_t[]> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 0;
    // How the stored picture is to be shown (Exif orientation 1-8; 1 when the
    // file says nothing or something out of range).
    std::uint8_t orientation = 1;
    // The embedded ICC colour profile as stored; empty when there is none.
    std::vector<std::uint8_t> iccProfile{};

    explicit operator bool() const { return pixels != nullptr; }
};

// Records the failure and returns an empty result, for `return RefuseImage(...)`.
LoadedImage RefuseImage(CodecStatus status, std::string reason = {});
