#include "formats/Gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

#include "formats/FileBytes.h"
#include "formats/ImageBounds.h"
#include "formats/WholeImageSink.h"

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

// The picture row each stored row of an interlaced frame of `height` rows
// belongs to: its four passes in turn.
std::vector<int> InterlacedRowOrder(int height)
{
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(height));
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

// The colours a frame's indices name, and what the composed pixels hold.
struct FramePalette {
    const GifColorType* colours;
    int colourCount;
    int transparentIndex;
    bool alpha;
};

// Lays one row of frame indices on screen row `target` (cleared before):
// columns outside the screen are dropped, the transparent index stays
// transparent black, an index beyond the table black.
void ComposeFrameRow(const GifPixelType* line, const GifImageDesc& frame, std::int64_t screenWidth,
                     const FramePalette& palette, std::uint8_t* target)
{
    const std::uint32_t channels = palette.alpha ? 4 : 3;
    for (int x = 0; x < frame.Width; ++x) {
        const std::int64_t column = std::int64_t{frame.Left} + x;
        if (column < 0 || column >= screenWidth)
            continue;
        const int index = line[x];
        if (index == palette.transparentIndex)
            continue;
        std::uint8_t* pixel = target + std::size_t(column) * channels;
        if (index < palette.colourCount) {
            const GifColorType& colour = palette.colours[index];
            pixel[0] = colour.Red;
            pixel[1] = colour.Green;
            pixel[2] = colour.Blue;
        }
        if (palette.alpha)
            pixel[3] = 255;
    }
}

// Reads the frame's next stored row into `line`. False, with the failure
// recorded, when the data breaks or ends early.
bool ReadFrameLine(GifFileType* gif, const GifMemory& memory, std::vector<GifPixelType>& line)
{
    if (DGifGetLine(gif, line.data(), static_cast<int>(line.size())) != GIF_ERROR)
        return true;
    // Data that ran into the stand-in terminator ended early.
    if (memory.terminatorServed)
        SetCodecFailure(CodecStatus::Truncated, "GIF file ends inside the image data");
    else
        RecordGifError(gif->Error);
    return false;
}

// Streams the first frame composed on the screen into `sink`. Stored rows go
// out as they are read; an interlaced frame's rows come out of picture order,
// so it is composed whole first.
bool StreamGif(const std::uint8_t* bytes, std::size_t size, ImageRowSink& sink)
{
    GifMemory memory{bytes, size, 0};
    const GifHandle gif = OpenGif(memory);
    int transparentIndex = NO_TRANSPARENT_COLOR;
    if (!gif || !ReadToFirstFrame(gif.get(), transparentIndex))
        return false;
    const GifImageDesc& frame = gif->Image;
    const auto [screenWidth, screenHeight] = ScreenSize(gif.get());
    if (!CheckImageSize(screenWidth, screenHeight) || !CheckImageSize(frame.Width, frame.Height))
        return false;
    const ColorMapObject* table = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    // Without any colour table the indices are grey levels, as Pillow reads them.
    std::array<GifColorType, 256> greyLevels{};
    for (std::size_t i = 0; i < greyLevels.size(); ++i)
        greyLevels[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i)};
    const bool hasTable = table && table->Colors && table->ColorCount > 0;
    const FramePalette palette{hasTable ? table->Colors : greyLevels.data(),
                               hasTable ? table->ColorCount : static_cast<int>(greyLevels.size()), transparentIndex,
                               transparentIndex != NO_TRANSPARENT_COLOR || !FrameCoversScreen(gif.get())};

    const std::uint32_t channels = palette.alpha ? 4 : 3;
    ImageRowHeader header;
    header.width = static_cast<std::uint32_t>(screenWidth);
    header.height = static_cast<std::uint32_t>(screenHeight);
    header.bitsPerPixel = channels * 8;
    const std::size_t rowBytes = std::size_t{header.width} * channels;
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    memory.terminatorAtEnd = true;

    if (frame.Interlace) {
        // The screen outside the frame stays transparent.
        std::unique_ptr<std::uint8_t[]> pixels = AllocatePixels(header.width, header.height, channels);
        std::memset(pixels.get(), 0, rowBytes * header.height);
        for (const int frameRow : InterlacedRowOrder(frame.Height)) {
            if (!ReadFrameLine(gif.get(), memory, line))
                return false;
            const std::int64_t y = std::int64_t{frame.Top} + frameRow;
            if (y >= 0 && y < screenHeight)
                ComposeFrameRow(line.data(), frame, screenWidth, palette,
                                pixels.get() + std::size_t(screenHeight - 1 - y) * rowBytes);
        }
        return sink.TakeWholePicture(header, std::move(pixels));
    }

    if (!sink.Begin(header))
        return false;
    int rowsRead = 0;
    for (std::int64_t y = 0; y < screenHeight; ++y) {
        std::uint8_t* target = sink.NextRow();
        std::memset(target, 0, rowBytes);
        const std::int64_t frameRow = y - frame.Top;
        if (frameRow >= 0 && frameRow < frame.Height) {
            // Rows above the screen are read and dropped on the way.
            for (; rowsRead <= frameRow; ++rowsRead)
                if (!ReadFrameLine(gif.get(), memory, line))
                    return false;
            ComposeFrameRow(line.data(), frame, screenWidth, palette, target);
        }
        sink.RowDone();
    }
    // Rows below the screen too: a frame that ends early is refused.
    for (; rowsRead < frame.Height; ++rowsRead)
        if (!ReadFrameLine(gif.get(), memory, line))
            return false;
    return true;
}

} // namespace

LoadedImage DecodeGIF(const std::uint8_t* bytes, std::size_t size)
{
    return ReadWholeImage([=](ImageRowSink& sink) { return StreamGif(bytes, size, sink); });
}

bool ReadGIFRows(const std::string& path, ImageRowSink& sink)
{
    std::vector<std::uint8_t> bytes;
    return ReadFileBytes(path, bytes) && StreamGif(bytes.data(), bytes.size(), sink);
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
