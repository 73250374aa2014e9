#include "formats/Raw.h"

#include <vector>

#include "formats/FileBytes.h"
#include "formats/RawFile.h"
#include "formats/WholeImageSink.h"

namespace {

// Opens the file at `path` and returns `answer` of it, or -1.
template <typename Answer>
int ProbeRaw(const std::string& path, const Answer& answer)
{
    std::vector<std::uint8_t> bytes;
    RawFile file;
    if (!ReadFileBytes(path, bytes) || !file.Open(bytes.data(), bytes.size()))
        return -1;
    return answer(file);
}

} // namespace

LoadedImage DecodeRAW(const std::uint8_t* bytes, std::size_t size)
{
    RawFile file;
    if (!file.Open(bytes, size))
        return {};
    return ReadWholeImage([&file](ImageRowSink& sink) { return file.DevelopPicture(false, sink); });
}

LoadedImage LoadRAW(const std::string& path)
{
    return DecodeFileBytes(path, DecodeRAW);
}

int GetRAWWidth(const std::string& path)
{
    return ProbeRaw(path, [](const RawFile& file) { return static_cast<int>(file.Width()); });
}

int GetRAWHeight(const std::string& path)
{
    return ProbeRaw(path, [](const RawFile& file) { return static_cast<int>(file.Height()); });
}

int GetRAWBitsPerPixel(const std::string& path)
{
    return ProbeRaw(path, [](const RawFile& file) { return file.Monochrome() ? 8 : 24; });
}
