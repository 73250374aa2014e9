/*
 * Manages a pixel buffer together with the format that describes it. Copying duplicates the bytes
 * through SetData, while moving hands the pointer over and leaves the source empty; assigning to a
 * borrowed image instead makes it share the other's buffer. Release is the one place that frees
 * pixels, and it skips borrowed ones. Allocation sizes come from ByteCount, which throws rather
 * than wrap around.
 */
#include "image/Image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

std::size_t CImage::ByteCount(std::uint32_t imageWidth, std::uint32_t imageHeight,
                              std::uint32_t bytesPerPixel)
{
    // Where size_t has 64 bits the first product cannot overflow, but with 32 bits 65536 x 65536
    // already does, so both steps are checked.
    std::size_t pixels = 0;
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(static_cast<std::size_t>(imageWidth), static_cast<std::size_t>(imageHeight), &pixels) ||
        __builtin_mul_overflow(pixels, static_cast<std::size_t>(bytesPerPixel), &bytes))
        throw std::bad_alloc();
    return bytes;
}

void CImage::CopyRegion(CImage& destination, const CImage& source, std::uint32_t x, std::uint32_t y,
                        std::uint32_t width, std::uint32_t height)
{
    if (!destination.data || !source.data || destination.bitsPerPixel != source.bitsPerPixel)
        return;
    if (x >= source.width || y >= source.height)
        return;
    const std::uint64_t bytesPerPixel = source.GetBytesPerPixel();
    // Adding in 64 bits keeps a huge height from wrapping: y = 10 with height 4294967295 on a
    // 100-row source gives 90 rows.
    const std::uint64_t rows = std::min<std::uint64_t>(std::uint64_t{y} + height, source.height) - y;
    const std::uint64_t rowBytes = (std::min<std::uint64_t>(std::uint64_t{x} + width, source.width) - x) * bytesPerPixel;
    const std::uint64_t copiedBytes = std::min<std::uint64_t>(rowBytes, destination.width * bytesPerPixel);
    // Rows that would land below the destination's bottom row are left out.
    const std::uint64_t skippedRows = rows > destination.height ? rows - destination.height : 0;
    // With 5 rows to copy and a destination 3 high, j starts at 2, and source rows y + 2 to y + 4
    // fill rows 0 to 2.
    for (std::uint64_t j = skippedRows; j < rows; ++j) {
        const std::uint8_t* from = source.data + ((y + j) * source.width + x) * bytesPerPixel;
        // The unsigned difference may wrap when rows exceeds the height, but adding j brings it
        // back into range.
        std::uint8_t* to = destination.data + (destination.height - rows + j) * destination.width * bytesPerPixel;
        std::memmove(to, from, copiedBytes); // the two images may be one
    }
}

CImage::CImage(const CImage& other) : CResource(other)
{
    // Without a source buffer the default members stay, so the copy has zero size even if the
    // source kept its format after FreeData.
    if (other.data)
        SetData(other.data, other.width, other.height, other.channels, other.bitsPerPixel);
}

// The named parameter is an lvalue, so the base part is copied; only the pixel members are taken
// out of the source. The borrowed flag travels with the pointer, so ownership stays as it was.
CImage::CImage(CImage&& other) noexcept
    : CResource(other),
      borrowed(std::exchange(other.borrowed, false)),
      data(std::exchange(other.data, nullptr)),
      width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)),
      channels(std::exchange(other.channels, 0)),
      bitsPerPixel(std::exchange(other.bitsPerPixel, 0))
{
}

CImage::~CImage() { Release(); }

CImage& CImage::operator=(const CImage& other)
{
    if (this == &other)
        return *this;
    CopyTexts(other);
    // The old pointer can simply be overwritten, as this image never owned it. The flag stays set,
    // so the shared buffer must outlive its use here.
    if (borrowed) {
        data = other.data;
        width = other.width;
        height = other.height;
        channels = other.channels;
        bitsPerPixel = other.bitsPerPixel;
    } else {
        SetData(other.data, other.width, other.height, other.channels, other.bitsPerPixel);
    }
    return *this;
}

CImage& CImage::operator=(CImage&& other) noexcept
{
    if (this == &other)
        return *this;
    if (borrowed) {
        // A borrowed target shares, as with copy assignment; `other` keeps its buffer.
        CopyTexts(other);
        data = other.data;
        width = other.width;
        height = other.height;
        channels = other.channels;
        bitsPerPixel = other.bitsPerPixel;
        return *this;
    }
    CopyTexts(other);
    Release();
    borrowed = std::exchange(other.borrowed, false);
    data = std::exchange(other.data, nullptr);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    channels = std::exchange(other.channels, 0);
    bitsPerPixel = std::exchange(other.bitsPerPixel, 0);
    return *this;
}

// With isBorrowed false the pixels are later freed by delete[], so they must come from new[].
void CImage::Attach(std::uint8_t* pixels, std::uint32_t imageWidth, std::uint32_t imageHeight,
                    std::uint32_t imageChannels, std::uint32_t imageBitsPerPixel, bool isBorrowed)
{
    data = pixels;
    width = imageWidth;
    height = imageHeight;
    channels = imageChannels;
    bitsPerPixel = imageBitsPerPixel;
    borrowed = isBorrowed;
}

void CImage::SetData(const std::uint8_t* pixels, std::uint32_t imageWidth, std::uint32_t imageHeight,
                     std::uint32_t imageChannels, std::uint32_t imageBitsPerPixel)
{
    // The old buffer goes first, so if the size check or the allocation throws, the image is left
    // without pixels.
    Release();
    if (!pixels)
        return;
    const std::size_t size = ByteCount(imageWidth, imageHeight, imageBitsPerPixel / 8);
    auto* copy = new std::uint8_t[size];
    if (size)
        std::memcpy(copy, pixels, size);
    data = copy;
    width = imageWidth;
    height = imageHeight;
    channels = imageChannels;
    bitsPerPixel = imageBitsPerPixel;
}

void CImage::Allocate(std::uint32_t imageWidth, std::uint32_t imageHeight, std::uint32_t imageChannels)
{
    // Both steps that can throw come before Release, so a failed allocation leaves the old image
    // intact.
    const std::size_t size = ByteCount(imageWidth, imageHeight, imageChannels);
    auto* fresh = new std::uint8_t[size]();
    Release();
    data = fresh;
    width = imageWidth;
    height = imageHeight;
    channels = imageChannels;
    bitsPerPixel = imageChannels * 8;
}

void CImage::FreeData() { Release(); }

// Clearing the pointer makes a second call do nothing. The format is left alone; callers that need
// a new one set it afterwards.
void CImage::Release()
{
    if (data && !borrowed)
        delete[] data;
    data = nullptr;
    borrowed = false;
}

// Computed from the format alone, so it can be non-zero after FreeData.
std::size_t CImage::GetDataSize() const { return ByteCount(width, height, GetBytesPerPixel()); }

std::uint8_t* CImage::PixelAt(std::uint32_t x, std::uint32_t y)
{
    if (!data || x >= width || y >= height)
        return nullptr;
    // The cast widens the product: in 32 bits, row 50000 of an image 100000 pixels wide would
    // wrap.
    return data + (static_cast<std::size_t>(y) * width + x) * GetBytesPerPixel();
}

const std::uint8_t* CImage::PixelAt(std::uint32_t x, std::uint32_t y) const
{
    return const_cast<CImage*>(this)->PixelAt(x, y);
}

void CImage::ConvertChannels(std::uint32_t newChannels)
{
    if (newChannels == channels || (newChannels != 1 && newChannels != 3 && newChannels != 4))
        return;
    // The loop steps one byte per sample, so an image with 16-bit samples is left as it is.
    if (!data || channels < 1 || channels > 4 || bitsPerPixel != channels * 8)
        return;

    const std::size_t pixelCount = ByteCount(width, height, 1);
    auto* converted = new std::uint8_t[ByteCount(width, height, newChannels)];
    {
        const std::uint8_t* in = data;
        std::uint8_t* out = converted;
        for (std::size_t i = 0; i < pixelCount; ++i, in += channels, out += newChannels) {
            if (channels <= 2) {
                // Grey, optionally with alpha.
                const std::uint8_t alpha = channels == 2 ? in[1] : 255;
                if (newChannels == 1) {
                    out[0] = in[0];
                } else {
                    out[0] = out[1] = out[2] = in[0];
                    if (newChannels == 4)
                        out[3] = alpha;
                }
            } else if (newChannels == 1) {
                // The mean truncates: (255, 255, 254) sums to 764 and gives 254.
                const unsigned sum = unsigned{in[0]} + in[1] + in[2];
                out[0] = static_cast<std::uint8_t>(sum / 3);
            } else {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                if (newChannels == 4)
                    out[3] = channels == 4 ? in[3] : 255;
            }
        }
    }
    // Release waits until the old pixels have been read. It also clears the borrowed flag, so the
    // image owns the converted buffer even if it had borrowed the old one.
    Release();
    data = converted;
    channels = newChannels;
    bitsPerPixel = newChannels * 8;
}
