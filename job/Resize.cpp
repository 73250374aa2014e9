#include "job/Resize.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "formats/AtomicFileWriter.h"
#include "formats/CodecStatus.h"
#include "formats/FormatTable.h"
#include "image/Image.h"
#include "job/AutoCropStage.h"
#include "job/ColourStage.h"
#include "job/FilterStage.h"
#include "job/OrientationStage.h"
#include "job/ScriptStage.h"
#include "job/SizingStage.h"
#include "job/StreamedThumbnailReader.h"

CResize::CResize(bool autoWidthMode, bool autoHeightMode, bool autoFitMode, bool stretchMode, bool autoCropMode,
                 std::uint32_t boxWidth, std::uint32_t boxHeight, std::int32_t jpegQuality, bool forceRGBAMode)
    : sizing{autoWidthMode, autoHeightMode, autoFitMode, stretchMode, boxWidth, boxHeight},
      autoCrop(autoCropMode),
      forceRGBA(forceRGBAMode),
      quality(jpegQuality)
{
}

ConversionOutcome CResize::Process(const std::string& sourcePath, const std::string& outputName)
{
    // The bound is per thread: the parallel batch runs each file's Process
    // on a worker of its own.
    const ScopedImagePixelLimit pixelLimit(maxPixels);
    ConversionOutcome outcome;
    CImage working;
    if (!MakeThumbnail(sourcePath, working, outcome))
        return outcome;

    // Numbered files saved by the scripts take the place of the normal output.
    if (RunScriptStage(*this, working, scriptFolder, scripts, outputName, quality, background, outcome))
        return outcome;

    Save(working, outputName, outcome);
    return outcome;
}

bool CResize::MakeThumbnail(const std::string& sourcePath, CImage& working, ConversionOutcome& outcome)
{
    const ScopedImagePixelLimit pixelLimit(maxPixels);
    CImage source;
    PictureMetadata metadata;
    std::optional<ThumbnailSize> reducedSize;
    if (!Load(sourcePath, source, metadata, outcome, reducedSize))
        return false;
    outcome.readWarning = LastCodecFailure().warning;
    if (!autoOrient)
        metadata.orientation = 1;
    // Orientations 5-8 turn the picture a quarter.
    const bool turned = metadata.orientation >= 5;
    outcome.sourceWidth = turned ? metadata.storedHeight : metadata.storedWidth;
    outcome.sourceHeight = turned ? metadata.storedWidth : metadata.storedHeight;
    outcome.captureDate = std::move(metadata.captureDate);

    if (forceRGBA)
        source.ConvertChannels(4);
    // Auto-crop compares with a corner pixel: it needs the picture upright.
    if (autoCrop) {
        RunOrientationStage(metadata.orientation, source);
        metadata.orientation = 1;
    }
    RunAutoCropStage(autoCrop, source);

    if (!RunSizingStage(sizing, metadata.orientation, source, working, outcome,
                        reducedSize ? &*reducedSize : nullptr))
        return false;
    // The full-size pixels go before the thumbnail's own stages.
    source.FreeData();
    RunOrientationStage(metadata.orientation, working);
    RunColourStage(colourTransforms.get(), metadata.iccProfile, working, outcome);
    RunFilterStage(filters, working);
    return true;
}

bool CResize::Load(const std::string& sourcePath, CImage& source, PictureMetadata& metadata,
                   ConversionOutcome& outcome, std::optional<ThumbnailSize>& reducedSize)
{
    const ImageFormat* format = FindFormatForReading(sourcePath);
    if (!format) {
        // A path that names nothing (a mistyped folder too) says so, as a
        // missing file of a known extension does.
        std::error_code error;
        const bool missing = std::filesystem::status(sourcePath, error).type() == std::filesystem::file_type::not_found;
        outcome.failureReason = missing ? "cannot open file: " + error.message() : "not a supported image file";
        return false;
    }
    ClearCodecFailure();
    const std::string failure = std::string("cannot read ") + format->name + " file";
    // Sources are reduced while they are decoded; auto-crop needs every
    // source pixel, so it takes the whole picture.
    if (!autoCrop && CanReadForThumbnail(*format)) {
        if (ReadForThumbnail(sizing, fastJpeg, autoOrient, *format, sourcePath, source, metadata, reducedSize))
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
    metadata.orientation = loaded.orientation;
    metadata.iccProfile = std::move(loaded.iccProfile);
    metadata.storedWidth = loaded.width;
    metadata.storedHeight = loaded.height;
    return true;
}

void CResize::Save(CImage& working, const std::string& outputName, ConversionOutcome& outcome)
{
    const ImageFormat* format = FindFormatForWriting(outputName);
    if (!format) {
        outcome.failureReason = "no image format for output name " + outputName;
        return;
    }
    ConvertChannelsOverBackground(working, ChannelsForWriting(*format, working.GetChannels(), true), background);
    ClearCodecFailure();
    if (format->save(outputName, working.GetWidth(), working.GetHeight(), working.GetBitsPerPixel(),
                     working.GetData(), quality)) {
        // Another program may have taken the name meanwhile: the file then
        // went to the next collision name.
        outcome.writtenFiles.push_back(LastCommittedPath());
        outcome.pictures.push_back(OutputPicture{LastCommittedPath(), format->id, working.GetWidth(),
                                                 working.GetHeight(), sizing.width, sizing.height});
        return;
    }
    outcome.failureReason = LastCodecFailureReason(std::string("cannot write ") + format->name + " file");
    outcome.writeFailed = true;
    outcome.diskFull = LastCodecFailure().diskFull;
}
