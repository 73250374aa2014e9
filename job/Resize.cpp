#include "job/Resize.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "formats/AtomicFileWriter.h"
#include "formats/CodecStatus.h"
#include "formats/ExivMetadataReader.h"
#include "formats/ExivMetadataWriter.h"
#include "formats/FormatTable.h"
#include "formats/ScopedCollisionName.h"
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

ConversionOutcome CResize::Process(const std::string& sourcePath, const std::string& outputName)
{
    // The format is the name's; one it names none of is refused when saving.
    const ImageFormat* format = FindFormatForWriting(outputName);
    return Process(sourcePath, {format ? format->id : ImageFormatId::Jpeg},
                   [&outputName](const OutputPicture&) { return ScopedCollisionName::Of(outputName); });
}

ConversionOutcome CResize::Process(const std::string& sourcePath, const std::vector<ImageFormatId>& formats,
                                   const OutputNamer& nameOutput, const ScriptOutputNamer& nameScriptOutput)
{
    // The bound is per thread: the parallel batch runs each file's Process
    // on a worker of its own.
    const ScopedImagePixelLimit pixelLimit(maxPixels);
    ConversionOutcome outcome;
    std::vector<CImage> thumbnails;
    if (!MakeThumbnails(sourcePath, thumbnails, outcome))
        return outcome;

    // Read once for every output; an empty set reads nothing.
    const MetadataBlocks kept = keptMetadata.Any() ? ReadKeptMetadata(sourcePath, outcome) : MetadataBlocks{};
    const std::vector<OutputBox> outputBoxes = GetBoxes();
    for (std::size_t box = 0; box < thumbnails.size(); ++box) {
        for (std::size_t at = 0; at < formats.size(); ++at) {
            OutputPicture picture{"", formats[at], thumbnails[box].GetWidth(), thumbnails[box].GetHeight(),
                                  outputBoxes[box].width, outputBoxes[box].height};
            const CollisionName name = nameOutput(picture);
            const std::string outputName = name.Path();
            const ScopedCollisionName naming(name);
            // Scripts and saving change the picture: each output but the
            // box's last takes a copy.
            CImage working;
            if (at + 1 < formats.size())
                working = thumbnails[box];
            else
                working = std::move(thumbnails[box]);
            const std::int32_t outputQuality = GetQuality(formats[at]);
            // Numbered files saved by the scripts take the place of the normal output.
            const std::string scriptOutputName = nameScriptOutput ? nameScriptOutput(picture) : outputName;
            if (RunScriptStage(*this, working, scriptFolder, scripts, scriptOutputName, outputQuality, background,
                               outcome))
                continue;
            if (!Save(working, outputName, outputQuality, kept, outcome))
                return outcome;
            picture.path = outcome.writtenFiles.back();
            outcome.pictures.push_back(std::move(picture));
        }
    }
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
    std::vector<CImage> thumbnails;
    if (!MakeThumbnails(sourcePath, thumbnails, outcome))
        return false;
    working = std::move(thumbnails.front());
    return true;
}

bool CResize::MakeThumbnails(const std::string& sourcePath, std::vector<CImage>& thumbnails,
                             ConversionOutcome& outcome)
{
    const ScopedImagePixelLimit pixelLimit(maxPixels);
    // CMYK readers convert through the file's profile as they decode.
    const ScopedProfileRowConverter profiledRows(colourTransforms.get());
    std::vector<SizingSettings> boxSizings;
    for (const OutputBox& box : GetBoxes()) {
        SizingSettings& boxSizing = boxSizings.emplace_back(sizing);
        boxSizing.width = box.width;
        boxSizing.height = box.height;
    }
    std::vector<StreamedThumbnail> sources;
    PictureMetadata metadata;
    if (!Load(sourcePath, boxSizings, sources, metadata, outcome))
        return false;
    outcome.readWarning = LastCodecFailure().warning;
    if (!autoOrient)
        metadata.orientation = 1;
    // Orientations 5-8 turn the picture a quarter.
    const bool turned = metadata.orientation >= 5;
    outcome.sourceWidth = turned ? metadata.storedHeight : metadata.storedWidth;
    outcome.sourceHeight = turned ? metadata.storedWidth : metadata.storedHeight;
    outcome.captureDate = std::move(metadata.captureDate);

    for (StreamedThumbnail& source : sources) {
        if (forceRGBA)
            source.image.ConvertChannels(4);
        // Auto-crop compares with a corner pixel: it needs the picture upright.
        if (autoCrop)
            RunOrientationStage(metadata.orientation, source.image);
        RunAutoCropStage(autoCrop, source.image);
    }
    if (autoCrop)
        metadata.orientation = 1;

    thumbnails.assign(boxSizings.size(), CImage());
    for (std::size_t box = 0; box < boxSizings.size(); ++box) {
        // A whole picture serves every box: each but the last sizes a copy.
        const bool shared = sources.size() == 1;
        StreamedThumbnail& source = shared ? sources.front() : sources[box];
        CImage copy;
        if (shared && box + 1 < boxSizings.size())
            copy = source.image;
        CImage& input = shared && box + 1 < boxSizings.size() ? copy : source.image;
        CImage& working = thumbnails[box];
        if (!RunSizingStage(boxSizings[box], metadata.orientation, input, working, outcome,
                            source.decidedSize ? &*source.decidedSize : nullptr))
            return false;
        // The full-size pixels go before the thumbnail's own stages.
        input.FreeData();
        RunOrientationStage(metadata.orientation, working);
        // The crop is in displayed terms, on the reduced picture.
        RunFillCropStage(boxSizings[box], working);
        RunColourStage(colourTransforms.get(), metadata.iccProfile, working, outcome);
        RunFilterStage(filters, working);
    }
    return true;
}

std::vector<OutputBox> CResize::GetBoxes() const
{
    return boxes.empty() ? std::vector<OutputBox>{{sizing.width, sizing.height}} : boxes;
}

std::int32_t CResize::GetQuality(ImageFormatId format) const
{
    const auto found = formatQuality.find(format);
    return found == formatQuality.end() ? quality : found->second;
}

bool CResize::Load(const std::string& sourcePath, const std::vector<SizingSettings>& boxSizings,
                   std::vector<StreamedThumbnail>& sources, PictureMetadata& metadata, ConversionOutcome& outcome)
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
        if (ReadForThumbnail(boxSizings, fastJpeg, autoOrient, *format, sourcePath, sources, metadata))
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
    CImage& source = sources.emplace_back().image;
    source.Attach(loaded.pixels.release(), loaded.width, loaded.height, loaded.bitsPerPixel / 8,
                  loaded.bitsPerPixel, false);
    metadata.orientation = loaded.orientation;
    metadata.iccProfile = std::move(loaded.iccProfile);
    metadata.storedWidth = loaded.width;
    metadata.storedHeight = loaded.height;
    return true;
}

bool CResize::Save(CImage& working, const std::string& outputName, std::int32_t outputQuality,
                   const MetadataBlocks& kept, ConversionOutcome& outcome)
{
    const ImageFormat* format = FindFormatForWriting(outputName);
    if (!format) {
        outcome.failureReason = "no image format for output name " + outputName;
        return false;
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
                                    working.GetData(), outputQuality);
    for (const std::string& warning : metadataWarnings)
        outcome.messages.push_back("warning: " + warning);
    if (saved) {
        // Another program may have taken the name meanwhile: the file then
        // went to the next collision name.
        outcome.writtenFiles.push_back(LastCommittedPath());
        return true;
    }
    outcome.failureReason = LastCodecFailureReason(std::string("cannot write ") + format->name + " file");
    outcome.writeFailed = true;
    outcome.diskFull = LastCodecFailure().diskFull;
    return false;
}
