/*
 * Loads or probes RAW pictures through a RawFile opened afresh by each call; in-memory data takes
 * the same path by way of an anonymous file.
 */
#include "formats/Raw.h"

#include "formats/AnonymousFile.h"
#include "formats/RawFile.h"
#include "formats/WholeImageSink.h"

namespace {

// Opens the file at `path` and returns `answer` of it, or -1.
template <typename Answer>
int ProbeRaw(const std::string& path, const Answer& answer)
{
    // Nothing is unpacked here: the answers come from what Open has read, and a picture above the
    // size bound also gives -1.
    RawFile file;
    if (!file.Open(path))
        return -1;
    return answer(file);
}

} // namespace

LoadedImage LoadRAW(const std::string& path)
{
    RawFile file;
    if (!file.Open(path))
        return {};
    // `false` asks for the full-size picture, not the half-size one.
    return ReadWholeImage([&file](ImageRowSink& sink) { return file.DevelopPicture(false, sink); });
}

LoadedImage DecodeRAW(const std::uint8_t* bytes, std::size_t size)
{
    // Must stay alive until LoadRAW returns, which opens it by path.
    const AnonymousFile file(bytes, size);
    if (file.Path().empty())
        return {};
    return LoadRAW(file.Path());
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
