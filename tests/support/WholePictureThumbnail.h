#pragma once

#include <string>

#include <gtest/gtest.h>

#include "formats/FormatTable.h"
#include "image/Image.h"
#include "job/Resize.h"
#include "job/SizingStage.h"

// What the pipeline gives up to its sizing stage when the whole picture is
// loaded and then resized: the reference for readers that reduce a picture
// while they decode it.
inline CImage WholePictureThumbnail(const CResize& job, const std::string& path)
{
    LoadedImage loaded = FindFormatForReading(path)->load(path);
    EXPECT_TRUE(loaded) << LastCodecFailure().reason;
    CImage picture;
    picture.Attach(loaded.pixels.release(), loaded.width, loaded.height, loaded.bitsPerPixel / 8, loaded.bitsPerPixel,
                   false);
    if (job.GetForceRGBA())
        picture.ConvertChannels(4);
    // Auto-orient sizes the stored picture for the turned thumbnail.
    const std::uint8_t orientation = job.GetAutoOrient() ? loaded.orientation : std::uint8_t{1};
    CImage thumbnail;
    ConversionOutcome outcome;
    EXPECT_TRUE(RunSizingStage(job.GetSizing(), orientation, picture, thumbnail, outcome)) << outcome.failureReason;
    return thumbnail;
}
