#pragma once

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "formats/FormatTable.h"
#include "image/FilterResize.h"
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
    const ThumbnailSize size = ComputeThumbnailSize(job.GetSizing(), picture.GetWidth(), picture.GetHeight());
    return size.resize ? CFilterResize().Resize(picture, size.width, size.height) : std::move(picture);
}
