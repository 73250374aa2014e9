/*
 * Makes one PNG thumbnail for a desktop in two steps: the job decodes and shrinks the source into
 * memory, then the picture is encoded through an atomic writer. The settings built here are meant
 * for that job, which the caller makes and passes in. Either step can fail, and each then fills
 * the caller's failure text.
 */
#include "app/DesktopThumbnail.h"

#include "formats/AtomicFileWriter.h"
#include "formats/CodecStatus.h"
#include "formats/FormatTable.h"
#include "image/Image.h"
#include "job/Resize.h"

BatchSettings DesktopThumbnailSettings(std::uint32_t width, std::uint32_t height)
{
    BatchSettings settings;
    settings.outputFormat = ImageFormatId::Png;
    settings.width = width;
    settings.height = height;
    settings.shrinkOnly = true;
    settings.fastJpeg = true;
    return settings;
}

bool WriteDesktopThumbnail(CResize& job, const std::string& sourcePath, const std::string& outputPath,
                           std::span<const PNGTextEntry> text, std::optional<mode_t> permissions,
                           std::string& failure)
{
    ConversionOutcome outcome;
    CImage thumbnail;
    if (!job.MakeThumbnail(sourcePath, thumbnail, outcome)) {
        failure = outcome.failureReason;
        return false;
    }
    const ImageFormat& png = *FindImageFormat(ImageFormatId::Png);
    // The channels must suit PNG before encoding, since the writer below is handed the image's raw
    // data and dimensions as they stand.
    ConvertChannelsOverBackground(thumbnail, ChannelsForWriting(png, thumbnail.GetChannels(), true),
                                  job.GetBackground());
    // Cleared so that a reason read after a failed write cannot stem from earlier codec work.
    ClearCodecFailure();
    AtomicFileWriter file(outputPath, ExistingTarget::Replaced, permissions);
    if (WritePNG(file, thumbnail.GetWidth(), thumbnail.GetHeight(), thumbnail.GetBitsPerPixel(), thumbnail.GetData(),
                 text) &&
        file.Commit())
        return true;
    failure = LastCodecFailureReason("cannot write " + outputPath);
    return false;
}
