#include "script/ScriptApi.h"

#include <utility>

#include "app/OutputName.h"
#include "formats/AtomicFileWriter.h"
#include "formats/CodecStatus.h"
#include "formats/FormatTable.h"
#include "formats/ScopedCollisionName.h"
#include "job/FileProgress.h"
#include "script/ScriptArgument.h"
#include "script/ScriptContext.h"

namespace {

// Writes `image` under `name`, recording the name or why nothing was written.
void WriteNumberedImage(const CImage& image, const std::string& name, ScriptContext& context)
{
    const ImageFormat* format = FindFormatForWriting(name);
    if (!format) {
        context.saveFailures.push_back(name + ": no image format for this name");
        return;
    }
    const std::uint32_t channels = ChannelsForWriting(*format, image.GetChannels(), false);
    CImage converted;
    const CImage* written = &image;
    if (channels != image.GetChannels()) {
        converted = image;
        ConvertChannelsOverBackground(converted, channels, context.background);
        written = &converted;
    }
    ClearCodecFailure();
    if (format->save(name, written->GetWidth(), written->GetHeight(), written->GetBitsPerPixel(), written->GetData(),
                     context.outputQuality))
        context.savedFiles.push_back(LastCommittedPath());
    else
        context.saveFailures.push_back(name + ": " +
                                       LastCodecFailureReason(std::string("cannot write ") + format->name + " file"));
}

} // namespace

int ScriptGetImage(lua_State* state)
{
    const CImage* image = scriptContext.currentImage;
    if (!image)
        return 0;
    lua_pushinteger(state, static_cast<lua_Integer>(image->GetWidth()));
    lua_pushinteger(state, static_cast<lua_Integer>(image->GetHeight()));
    lua_pushinteger(state, static_cast<lua_Integer>(image->GetChannels()));
    return 3;
}

int ScriptGetPixel(lua_State* state)
{
    const int count = lua_gettop(state);
    if (count < 2)
        return 0;
    const auto x = ReadScriptCoordinate(state, 1);
    const auto y = ReadScriptCoordinate(state, 2);
    const bool fromSnapshot = count < 3 || lua_toboolean(state, 3);
    const CImage* image = fromSnapshot ? &scriptContext.snapshotImage : scriptContext.currentImage;
    if (!image || !x || !y)
        return 0;
    const std::uint8_t* pixel = image->PixelAt(*x, *y);
    if (!pixel)
        return 0;
    // Every sample, grey+alpha included: a script always gets as many values
    // as the image has channels.
    const int channels = static_cast<int>(image->GetChannels());
    for (int k = 0; k < channels; ++k)
        lua_pushinteger(state, pixel[k]);
    return channels;
}

int ScriptSetPixel(lua_State* state)
{
    CImage* image = scriptContext.currentImage;
    const int count = lua_gettop(state);
    if (!image || count <= 2)
        return 0;
    const auto x = ReadScriptCoordinate(state, 1);
    const auto y = ReadScriptCoordinate(state, 2);
    if (!x || !y)
        return 0;
    std::uint8_t* pixel = image->PixelAt(*x, *y);
    if (!pixel)
        return 0;
    const int channels = static_cast<int>(image->GetChannels());
    for (int k = 0; k < count - 2 && k < channels; ++k)
        pixel[k] = static_cast<std::uint8_t>(ReadScriptInteger(state, k + 3) & 0xFF);
    return 0;
}

int ScriptSetProgress(lua_State* state)
{
    if (!scriptContext.currentImage || lua_gettop(state) < 1)
        return 0;
    const auto percent = static_cast<std::uint32_t>(ReadScriptInteger(state, 1));
    // No clamping: a value above 100 reaches beyond this script's share.
    const double position = static_cast<double>(percent) * static_cast<double>(scriptContext.progressStep) +
                            static_cast<double>(scriptContext.progressBase);
    // As a reader's progress: to progressSignal, or to the counter of a
    // file converted on a worker thread (a job run with --update).
    ReportFileProgress(static_cast<unsigned int>(static_cast<std::uint64_t>(position)));
    return 0;
}

int ScriptSave(lua_State*)
{
    ScriptContext& context = scriptContext;
    if (!context.currentImage)
        return 0;
    // Like the normal output, a numbered file never replaces an existing one.
    const CollisionName name = FreeOutputName(NumberedSaveName(context.saveCounter, context.outputName));
    const ScopedCollisionName naming(name);
    WriteNumberedImage(*context.currentImage, name.Path(), context);
    // Copy first, so running out of memory leaves the working image whole.
    CImage restored(context.snapshotImage);
    *context.currentImage = std::move(restored);
    ++context.saveCounter;
    return 0;
}

std::string NumberedSaveName(std::uint32_t counter, const std::string& outputName)
{
    std::string number = std::to_string(counter);
    if (number.size() < 4)
        number.insert(0, 4 - number.size(), '0');
    // The number goes before the file part, so "out/photo.png" saves
    // "out/0001 - photo.png".
    const std::size_t folderEnd = outputName.find_last_of('/') + 1;
    return outputName.substr(0, folderEnd) + number + " - " + outputName.substr(folderEnd);
}
