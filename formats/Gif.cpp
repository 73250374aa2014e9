#include "formats/Gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

#include "formats/FileBytes.h"
#include "formats/ImageBounds.h"

namespace {

struct GifClose {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using GifHandle = std::unique_ptr<GifFileType, GifClose>;

struct GifMemory {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t position;
    // While the frame's data is read: a file that ends there reads on as
    // one block terminator. giflib reads up to the terminator after the last
    // row, and fails that row, where other decoders take the complete frame.
    bool terminatorAtEnd = false;
    bool terminatorServed = false;
};

int ReadMemory(GifFileType* gif, GifByteType* buffer, int count)
{
    auto* memory = static_cast<GifMemory*>(gif->UserData);
    const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    const std::size_t available = std::min(wanted, memory->size - memory->position);
    if (available == 0 && wanted == 1 && memory->terminatorAtEnd && !memory->terminatorServed) {
        memory->terminatorServed = true;
        buffer[0] = 0;
        return 1;
    }
    // An empty file has no buffer at all: copy nothing rather than from null.
    if (available)
        std::memcpy(buffer, memory->bytes + memory->position, available);
    memory->position += available;
    return static_cast<int>(available);
}

void RecordGifError(int error)
{
    const char* text = GifErrorString(error);
    const std::string reason = text ? text : "GIF library error";
    switch (error) {
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON: SetCodecFailure(CodecStatus::Truncated, reason); return;
    case D_GIF_ERR_NOT_GIF_FILE:
    case D_GIF_ERR_NO_SCRN_DSCR: SetCodecFailure(CodecStatus::BadHeader, reason); return;
    case D_GIF_ERR_NOT_ENOUGH_MEM: SetCodecFailure(CodecStatus::TooLarge, reason); return;
    default: SetCodecFailure(CodecStatus::Corrupt, reason); return;
    }
}

GifHandle OpenGif(GifMemory& memory)
{
    int error = 0;
    GifHandle gif(DGifOpen(&memory, ReadMemory, &error));
    if (!gif)
        RecordGifError(error);
    return gif;
}

// Reads records up to the first image descriptor, noting the transparent
// index its graphic control extension names (-1 for none). False, with the
// failure recorded, when the file ends or breaks first.
bool ReadToFirstFrame(GifFileType* gif, int& transparentIndex)
{
    transparentIndex = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            RecordGifError(gif->Error);
            return false;
        }
        if (record == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                RecordGifError(gif->Error);
                return false;
            }
            return true;
        }
        if (record == TERMINATE_RECORD_TYPE) {
            SetCodecFailure(CodecStatus::Corrupt, "GIF file has no image");
            return false;
        }
        if (record != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
            RecordGifError(gif->Error);
            return false;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && block) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparentIndex = control.TransparentColor;
        }
        while (block) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                RecordGifError(gif->Error);
                return false;
            }
        }
    }
}

// The logical screen; files that leave it empty are shown at the frame's size.
std::pair<std::int64_t, std::int64_t> ScreenSize(const GifFileType* gif)
{
    if (gif->SWidth > 0 && gif->SHeight > 0)
        return {gif->SWidth, gif->SHeight};
    return {gif->Image.Width, gif->Image.Height};
}

bool FrameCoversScreen(const GifFileType* gif)
{
    const auto [width, height] = ScreenSize(gif);
    const GifImageDesc& frame = gif->Image;
    return frame.Left == 0 && frame.Top == 0 && frame.Width >= width && frame.Height >= height;
}

// The picture row each stored row of a frame of `height` rows belongs to.
std::vector<int> FrameRowOrder(int height, bool interlaced)
{
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int row = 0; row < height; ++row)
            order.push_back(row);
        return order;
    }
    constexpr int kStart[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int row = kStart[pass]; row < height; row += kStep[pass])
            order.push_back(row);
    return order;
}

template <typename Answer>
int ProbeGif(const std::string& path, Answer question)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes))
        return -1;
    GifMemory memory{bytes.data(), bytes.size(), 0};
    const GifHandle gif = OpenGif(memory);
    int transparentIndex = NO_TRANSPARENT_COLOR;
    if (!gif || !ReadToFirstFrame(gif.get(), transparentIndex))
        return -1;
    return question(gif.get(), transparentIndex);
}

} // namespace

LoadedImage DecodeGIF(const std::uint8_t* bytes, std::size_t size)
{
    GifMemory memory{bytes, size, 0};
    const GifHandle gif = OpenGif(memory);
    int transparentIndex = NO_TRANSPARENT_COLOR;
    if (!gif || !ReadToFirstFrame(gif.get(), transparentIndex))
        return {};
    const GifImageDesc& frame = gif->Image;
    const auto [screenWidth, screenHeight] = ScreenSize(gif.get());
    if (!CheckImageSize(screenWidth, screenHeight) || !CheckImageSize(frame.Width, frame.Height))
        return {};
    const ColorMapObject* table = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    // Without any colour table the indices are grey levels, as Pillow reads them.
    std::array<GifColorType, 256> greyLevels{};
    for (std::size_t i = 0; i < greyLevels.size(); ++i)
        greyLevels[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i)};
    const bool hasTable = table && table->Colors && table->ColorCount > 0;
    const GifColorType* colours = hasTable ? table->Colors : greyLevels.data();
    const int colourCount = hasTable ? table->ColorCount : static_cast<int>(greyLevels.size());

    const bool alpha = transparentIndex != NO_TRANSPARENT_COLOR || !FrameCoversScreen(gif.get());
    const std::uint32_t channels = alpha ? 4 : 3;
    const auto width = static_cast<std::uint32_t>(screenWidth);
    const auto height = static_cast<std::uint32_t>(screenHeight);
    LoadedImage image{AllocatePixels(width, height, channels), width, height, channels * 8};
    // The screen outside the frame stays transparent.
    std::memset(image.pixels.get(), 0, std::size_t{width} * height * channels);

    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    const std::vector<int> rows = FrameRowOrder(frame.Height, frame.Interlace);
    memory.terminatorAtEnd = true;
    for (const int frameRow : rows) {
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
            // Data that ran into the stand-in terminator ended early.
            if (memory.terminatorServed)
                return RefuseImage(CodecStatus::Truncated, "GIF file ends inside the image data");
            RecordGifError(gif->Error);
            return {};
        }
        const std::int64_t y = std::int64_t{frame.Top} + frameRow;
        if (y < 0 || y >= screenHeight)
            continue;
        std::uint8_t* target = image.pixels.get() + std::size_t(height - 1 - static_cast<std::uint32_t>(y)) * width * channels;
        for (int x = 0; x < frame.Width; ++x) {
            const std::int64_t column = std::int64_t{frame.Left} + x;
            if (column < 0 || column >= screenWidth)
                continue;
            const int index = line[static_cast<std::size_t>(x)];
            std::uint8_t* pixel = target + std::size_t(column) * channels;
            if (index == transparentIndex)
                continue; // stays transparent black
            if (index < colourCount) {
                const GifColorType& colour = colours[index];
                pixel[0] = colour.Red;
                pixel[1] = colour.Green;
                pixel[2] = colour.Blue;
            }
            if (alpha)
                pixel[3] = 255;
        }
    }
    return image;
}

LoadedImage LoadGIF(const std::string& path)
{
    return DecodeFileBytes(path, DecodeGIF);
}

int GetGIFWidth(const std::string& path)
{
    return ProbeGif(path, [](const GifFileType* gif, int) { return static_cast<int>(ScreenSize(gif).first); });
}

int GetGIFHeight(const std::string& path)
{
    return ProbeGif(path, [](const GifFileType* gif, int) { return static_cast<int>(ScreenSize(gif).second); });
}

int GetGIFBitsPerPixel(const std::string& path)
{
    return ProbeGif(path, [](const GifFileType* gif, int transparentIndex) {
        return transparentIndex != NO_TRANSPARENT_COLOR || !FrameCoversScreen(gif) ? 32 : 24;
    });
}
