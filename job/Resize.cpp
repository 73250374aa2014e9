#include "job/Resize.h"

#include "formats/FormatTable.h"
#include "image/Image.h"
#include "job/AutoCropStage.h"
#include "job/FilterStage.h"
#include "job/ScriptStage.h"
#include "job/SizingStage.h"
#include "job/StreamedThumbnailReader.h"

CResize::CResize(bool autoWidthMode, bool autoHeightMode, bool autoFitMode, bool stretchMode, bool autoCropMode,
                 std::uint32_t boxWidth, std::uint32_t boxHeight, std::int32_t jpegQuality, bool forceRGBAMode)
    : autoWidth(autoWidthMode),
      autoHeight(autoHeightMode),
      autoFit(autoFitMode),
      stretch(stretchMode),
      autoCrop(autoCropMode),
      forceRGBA(forceRGBAMode),
      width(boxWidth),
      height(boxHeight),
      quality(jpegQuality)
{
}

float CResize::AspectRatio(std::uint32_t a, std::uint32_t b)
{
    if (b == 0)
        return 0.0f;
    return static_cast<float>(a) / static_cast<float>(b);
}

ConversionOutcome CResize::Process(const std::string& sourcePath, const std::string& outputName)
{
    ConversionOutcome outcome;
    CImage source;
    std::optional<ThumbnailSize> reducedSize;
    if (!Load(sourcePath, source, outcome, reducedSize))
        return outcome;

    if (forceRGBA)
        source.ConvertChannels(4);
    RunAutoCropStage(*this, source);

    CImage working;
    if (!RunSizingStage(*this, source, working, outcome, reducedSize ? &*reducedSize : nullptr))
        return outcome;
    // The full-size pixels go before filtering and scripts.
    source.FreeData();
    RunFilterStage(*this, working);

    // Numbered files saved by the scripts take the place of the normal output.
    if (RunScriptStage(*this, working, scripts, outputName, quality, outcome))
        return outcome;

    Save(working, outputName, outcome);
    return outcome;
}

bool CResize::Load(const std::string& sourcePath, CImage& source, ConversionOutcome& outcome,
                   std::optional<ThumbnailSize>& reducedSize)
{
    const ImageFormat* format = FindFormatForReading(sourcePath);
    if (!format) {
        outcome.failureReason = "not a supported image file";
        return false;
    }
    ClearCodecFailure();
    const std::string failure = std::string("cannot read ") + format->name + " file";
    // Sources are reduced while they are decoded; auto-crop needs every
    // source pixel, so it takes the whole picture.
    if (!autoCrop && CanReadForThumbnail(*format)) {
        if (ReadForThumbnail(*this, *format, sourcePath, source, reducedSize))
            return true;
        outcome.failureReason = LastCodecFailureReason(failure);
        return false;
    }
    LoadedImage loaded = format->load(sourcePath);
    if (!loaded) {
        outcome.failureReason = LastCodecFailureReason(failure);
        return false;
    }
    // One read gives pixels and their format together, so the buffer always
    // matches the size the image is told.
    source.Attach(loaded.pixels.release(), loaded.width, loaded.height, loaded.bitsPerPixel / 8,
                  loaded.bitsPerPixel, false);
    return true;
}

void CResize::Save(CImage& working, const std::string& outputName, ConversionOutcome& outcome)
{
    const ImageFormat* format = FindFormatForWriting(outputName);
    if (!format) {
        outcome.failureReason = "no image format for output name " + outputName;
        return;
    }
    working.ConvertChannels(ChannelsForWriting(*format, working.GetChannels(), true));
    ClearCodecFailure();
    if (format->save(outputName, working.GetWidth(), working.GetHeight(), working.GetBitsPerPixel(),
                     working.GetData(), quality)) {
        outcome.writtenFiles.push_back(outputName);
        return;
    }
    outcome.failureReason = LastCodecFailureReason(std::string("cannot write ") + format->name + " file");
}
