#pragma once

#include <cstddef>
#include <cstdint>

#include "image/Resource.h"

// The in-memory raster. Samples are one byte each; rows are packed without
// padding and run bottom-up: row 0 is the bottom row of the picture. Pixel
// (x, y) starts at byte (y * width + x) * bytes-per-pixel; samples are grey,
// grey+alpha, R G B or R G B A. Alpha 0 is fully transparent.
//
// Buffers are allocated with new[] and released with delete[]; an image
// releases its buffer only when it is not `borrowed`. Format values may be
// non-zero while there is no buffer (after FreeData); every pixel access
// checks the buffer first.
class CImage : public CResource {
public:
    CImage() = default;
    // Deep copy; never borrowed. A source without a buffer gives an empty image.
    CImage(const CImage& other);
    CImage(CImage&& other) noexcept;
    ~CImage() override;

    // A borrowed target shares the source's buffer and format; any other
    // target receives its own copy (SetData). Self-assignment is a no-op.
    CImage& operator=(const CImage& other);
    CImage& operator=(CImage&& other) noexcept;

    // Stores the values as given: no copy, no release of a previous buffer.
    // Meant for freshly constructed images (adopting a decoder's buffer).
    void Attach(std::uint8_t* pixels, std::uint32_t imageWidth, std::uint32_t imageHeight,
                std::uint32_t imageChannels, std::uint32_t imageBitsPerPixel, bool isBorrowed);
    // Copies width * height * (bitsPerPixel / 8) bytes from `pixels` into a new
    // owned buffer. Null `pixels` only drops the buffer and keeps the format.
    // `pixels` must not point into this image's own buffer.
    void SetData(const std::uint8_t* pixels, std::uint32_t imageWidth, std::uint32_t imageHeight,
                 std::uint32_t imageChannels, std::uint32_t imageBitsPerPixel);
    // Replaces the buffer by a zero-filled owned one of the given format.
    void Allocate(std::uint32_t imageWidth, std::uint32_t imageHeight, std::uint32_t imageChannels);
    // Releases the buffer (if owned); the format values stay.
    void FreeData();

    std::uint8_t* GetData() { return data; }
    const std::uint8_t* GetData() const { return data; }
    std::uint32_t GetWidth() const { return width; }
    std::uint32_t GetHeight() const { return height; }
    std::uint32_t GetChannels() const { return channels; }
    std::uint32_t GetBitsPerPixel() const { return bitsPerPixel; }
    bool IsBorrowed() const { return borrowed; }
    std::uint32_t GetBytesPerPixel() const { return bitsPerPixel / 8; }
    // Bytes the buffer holds for the current format.
    std::size_t GetDataSize() const;

    // First byte of pixel (x, y), or null without a buffer or out of range.
    std::uint8_t* PixelAt(std::uint32_t x, std::uint32_t y);
    const std::uint8_t* PixelAt(std::uint32_t x, std::uint32_t y) const;

    // Changes the samples per pixel in place. Supported targets are 1, 3 and 4
    // from 1, 2, 3 or 4 channels; anything else leaves the image unchanged.
    // To 1: the plain mean (R+G+B)/3, or the grey of grey+alpha. From grey:
    // replicated into R, G, B. Alpha is dropped, kept or added as 255.
    void ConvertChannels(std::uint32_t newChannels);

    // Copies the source rectangle (x, y, width, height) into `destination`,
    // clipped at the source's right and top edges: source row y + j of the n
    // copied rows lands in destination row (destination height - n + j) from
    // column 0, so the block hangs from the destination's top-left corner in
    // picture terms. Bytes outside the block are left alone. Nothing happens
    // when either image has no buffer or their bits per pixel differ; a block
    // larger than the destination is clipped to it (its top rows are kept).
    static void CopyRegion(CImage& destination, const CImage& source, std::uint32_t x, std::uint32_t y,
                           std::uint32_t width, std::uint32_t height);

    // Bytes of a width x height image of `bytesPerPixel`; throws
    // std::bad_alloc when the product does not fit in memory arithmetic.
    static std::size_t ByteCount(std::uint32_t imageWidth, std::uint32_t imageHeight,
                                 std::uint32_t bytesPerPixel);

private:
    void Release();

    bool borrowed = false;
    std::uint8_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 0;
    std::uint32_t bitsPerPixel = 0;
};
