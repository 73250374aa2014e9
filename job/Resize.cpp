#include "job/Resize.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "formats/AtomicFileWriter.h"
#include "formats/CodecStatus.h"
#include "formats/ExivMetadataReader.h"
#include "formats/ExivMetadataWriter.h"
#include "formats/FormatTable.h"
#include "formats/ScopedCommitStep.h"
#include "formats/ScopedEncodeMetadata.h"
#include "formats/ScopedProfileRowConverter.h"
#include "formats/WebPIccProfile.h"
#include "image/Image.h"
#include "job/AutoCropStage.h"
#include "job/ColourStage.h"
#include "job/FillCropStage.h"
#include "job/FilterStage.h"
#include "job/OrientationStage.h"
#include "job/ScriptStage.h"
#include "job/SizingStage.h"
#include "job/SrgbProfileBytes.h"
#include "job/StreamedThumbnailReader.h"

CResize::CResize(bool autoWidthMode, bool autoHeightMode, bool autoFitMode, bool stretchMode, bool autoCropMode,
                 std::uint32_t boxWidth, std::uint32_t boxHeight, std::int32_t jpegQuality, bool forceRGBAMode)
    : sizing{autoWidthMode, autoHeightMode, autoFitMode, stretchMode, boxWidth, boxHeight},
      autoCrop(autoCropMode),
      forceRGBA(forceRGBAMode),
      quality(jpegQuality)
{
}

ConversionOutcome CResize::Process(const std::string& sourcePath, const std::string& outputName,
                                   const std::string& scriptOutputName)
{
    // The bound is per thread: the parallel batch runs each file's Process
    // on a worker of its own.
    const ScopedImagePixelLimit pixelLimit(maxPixels);
    ConversionOutcome outcome;
    CImage working;
    if (!MakeThumbnail(sourcePath, working, outcome))
        return outcome;

    // Numbered files saved by the scripts take the place of the normal output.
    if (RunScriptStage(*this, working, scriptFolder, scripts, scriptOutputName, quality, background, outcome))
        return outcome;

    Save(working, outputName, keptMetadata.Any() ? ReadKeptMetadata(sourcePath, outcome) : MetadataBlocks{}, outcome);
    return outcome;
}

MetadataBlocks CResize::ReadKeptMetadata(const std::string& sourcePath, ConversionOutcome& outcome) const
{
    MetadataSelection wanted = keptMetadata;
    // Colour-managed pixels are sRGB whatever the source's profile said.
    wanted.icc = keptMetadata.icc && !colourTransforms;
    std::vector<std::string> warnings;
    MetadataBlocks blocks = ReadMetadataBlocks(sourcePath, wanted, warnings);
    if (keptMetadata.icc && colourTransforms)
        blocks.icc = SrgbProfileBytes();
    for (const std::string& warning : warnings)
        outcome.messages.push_back("warning: " + warning);
    return blocks;
}

bool CResize::MakeThumbnail(const std::string& sourcePath, CImage& working, ConversionOutcome& outcome)
{
    const ScopedImagePixelLimit pixelLimit(maxPixels);
    // CMYK readers convert through the file's profile as they decode.
    const ScopedProfileRowConverter profiledRows(colourTransforms.get());
    CImage source;
    PictureMetadata metadata;
    std::optional<ThumbnailSize> reducedSize;
    if (!Load(sourcePath, source, metadata, outcome, reducedSize))
        return false;
    outcome.readWarning = LastCodecFailure().warning;
    if (!autoOrient)
        metadata.orientation = 1;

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
    // The crop is in displayed terms, on the reduced picture.
    RunFillCropStage(sizing, working);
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
    return true;
}

void CResize::Save(CImage& working, const std::string& outputName, const MetadataBlocks& kept,
                   ConversionOutcome& outcome)
{
    const ImageFormat* format = FindFormatForWriting(outputName);
    if (!format) {
        outcome.failureReason = "no image format for output name " + outputName;
        return;
    }
    ConvertChannelsOverBackground(working, ChannelsForWriting(*format, working.GetChannels(), true), background);
    ClearCodecFailure();
    std::vector<std::string> metadataWarnings;
    std::optional<ScopedCommitStep> metadataStep;
    MetadataBlocks encodedBlocks;
    std::optional<ScopedEncodeMetadata> encodedMetadata;
    if (keptMetadata.Any() && CarriesMetadata(*format)) {
        MetadataBlocks blocks = kept;
        // An RGB profile does not describe grey pixels.
        if (working.GetChannels() < 3 && colourTransforms)
            blocks.icc.clear();
        if (format->id == ImageFormatId::Avif) {
            // Exiv2 cannot write AVIF: libheif takes the blocks as it encodes.
            encodedBlocks = ThumbnailMetadataBlocks(blocks, keptMetadata.gps, working.GetWidth(),
                                                    working.GetHeight(), metadataWarnings);
            encodedMetadata.emplace(encodedBlocks);
        } else {
            // WebP's profile goes in by libwebpmux, after Exiv2 is done.
            std::vector<std::uint8_t> webpProfile;
            if (format->id == ImageFormatId::WebP)
                webpProfile.swap(blocks.icc);
            metadataStep.emplace([&, blocks = std::move(blocks), webpProfile = std::move(webpProfile)](
                                     const std::string& temporaryPath) {
                WriteMetadataBlocks(temporaryPath, blocks, keptMetadata.gps, working.GetWidth(), working.GetHeight(),
                                    metadataWarnings);
                if (!webpProfile.empty() && !EmbedWebPIccProfile(temporaryPath, webpProfile))
                    metadataWarnings.push_back("ICC profile not written");
            });
        }
    }
    const bool saved = format->save(outputName, working.GetWidth(), working.GetHeight(), working.GetBitsPerPixel(),
                                    working.GetData(), quality);
    for (const std::string& warning : metadataWarnings)
        outcome.messages.push_back("warning: " + warning);
    if (saved) {
        // Another program may have taken the name meanwhile: the file then
        // went to the next collision name.
        outcome.writtenFiles.push_back(LastCommittedPath());
        return;
    }
    outcome.failureReason = LastCodecFailureReason(std::string("cannot write ") + format->name + " file");
    outcome.writeFailed = true;
    outcome.diskFull = LastCodecFailure().diskFull;
}
