/*
 * Checks the resize job from its settings to its files: what the constructor stores, that pixels
 * survive a conversion without sizing, how failures are reported, and how the output name and the
 * pixel bound act. Most tests write a small source into a temporary working directory, run
 * CResize::Process with no sizing mode, and then look at the outcome, the loaded output or the
 * directory listing. Outputs need free names, so loops that reuse one remove it between runs.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <vector>

#include "formats/Bmp.h"
#include "formats/FormatTable.h"
#include "formats/ImageBounds.h"
#include "job/Resize.h"
#include "support/ImageFixtures.h"
#include "support/ModernFixtures.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

CResize KeepSizeJob(bool forceRGBA = false) { return CResize(false, false, false, false, false, 100, 75, 75, forceRGBA); }

TEST(ResizeTest, ConstructorStoresSettingsInOrder)
{
    // The flags alternate and the numbers all differ, so swapping two neighbouring arguments in
    // the constructor would show up below.
    CResize job(true, false, true, false, true, 640, 480, 90, true);
    EXPECT_TRUE(job.GetAutoWidth());
    EXPECT_FALSE(job.GetAutoHeight());
    EXPECT_TRUE(job.GetAutoFit());
    EXPECT_FALSE(job.GetStretch());
    EXPECT_TRUE(job.GetAutoCrop());
    EXPECT_EQ(job.GetWidth(), 640u);
    EXPECT_EQ(job.GetHeight(), 480u);
    EXPECT_EQ(job.GetQuality(), 90);
    EXPECT_TRUE(job.GetForceRGBA());
    EXPECT_EQ(job.GetSharpen(), 0.0f);
    EXPECT_EQ(job.GetBlur(), 0.0f);
    EXPECT_TRUE(job.GetScripts().empty());
    // The same script twice counts as two: the list is kept as given, without removing duplicates.
    job.SetScripts({"a.lua", "a.lua"});
    EXPECT_EQ(job.GetScripts().size(), 2u);
}

TEST(ResizeTest, BmpToBmpKeepsPixels)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    for (std::uint32_t depth : {8u, 24u, 32u}) {
        // Nothing is ever replaced: each round starts from free names.
        std::filesystem::remove("source.bmp");
        std::filesystem::remove("out.bmp");
        // Five pixels make rows of 5, 15 and 20 bytes. BMP pads rows to a multiple of 4, so the
        // first two depths need padding in the file and the third does not; the loaded pixels must
        // come back without it. The depth is also the seed, so the rounds use different data.
        const Bytes pixels = SeededBytes(5 * 3 * depth / 8, depth);
        ASSERT_TRUE(SaveBMP("source.bmp", 5, 3, depth, pixels.data()));
        CResize job = KeepSizeJob();
        // The source is given by full path and the output by relative name; the outcome must
        // report the output as it was asked for.
        ConversionOutcome outcome = job.Process(directory.File("source.bmp"), "out.bmp");
        ASSERT_TRUE(outcome.Produced()) << outcome.failureReason;
        EXPECT_EQ(outcome.writtenFiles, std::vector<std::string>{"out.bmp"});
        LoadedImage output = LoadBMP("out.bmp");
        ASSERT_TRUE(output);
        EXPECT_EQ(output.bitsPerPixel, depth);
        EXPECT_EQ(Bytes(output.pixels.get(), output.pixels.get() + pixels.size()), pixels);
    }
}

TEST(ResizeTest, ForceRGBAWritesFourChannels)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    const Bytes pixels{10, 20, 30};
    ASSERT_TRUE(SaveBMP("source.bmp", 1, 1, 24, pixels.data()));
    CResize job = KeepSizeJob(true);
    ASSERT_TRUE(job.Process("source.bmp", "out.bmp").Produced());
    LoadedImage output = LoadBMP("out.bmp");
    ASSERT_TRUE(output);
    EXPECT_EQ(output.bitsPerPixel, 32u);
    // The three colour bytes keep their order and the added fourth channel is opaque.
    EXPECT_EQ(Bytes(output.pixels.get(), output.pixels.get() + 4), (Bytes{10, 20, 30, 255}));
}

TEST(ResizeTest, UnknownNamesAndBrokenFilesWriteNothing)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    const Bytes pixels{1, 2, 3};
    ASSERT_TRUE(SaveBMP("source.bmp", 1, 1, 24, pixels.data()));
    WriteBytes("notes.txt", {'h', 'i'});
    // Three bytes end inside the BMP file header, so the reader recognises the signature but runs
    // out of data.
    WriteBytes("broken.bmp", {'B', 'M', 1});

    CResize job = KeepSizeJob();
    // The source is good here, so the failure can come only from the output name. The runs below
    // use a valid output name and a bad source instead. One job serves all four, so a failure must
    // not spoil the reason given by the next.
    ConversionOutcome noFormat = job.Process("source.bmp", "out.txt");
    EXPECT_FALSE(noFormat.Produced());
    EXPECT_NE(noFormat.failureReason.find("no image format"), std::string::npos);

    ConversionOutcome notImage = job.Process("notes.txt", "notes.bmp");
    EXPECT_FALSE(notImage.Produced());
    EXPECT_FALSE(notImage.failureReason.empty());

    ConversionOutcome broken = job.Process("broken.bmp", "broken-out.bmp");
    EXPECT_FALSE(broken.Produced());
    EXPECT_NE(broken.failureReason.find("truncated"), std::string::npos);

    ConversionOutcome missing = job.Process("missing.bmp", "missing-out.bmp");
    EXPECT_FALSE(missing.Produced());
    EXPECT_NE(missing.failureReason.find("cannot open"), std::string::npos);

    // Checked after all four runs: only the three files made above may remain, with no empty or
    // partial output.
    EXPECT_EQ(directory.List(), (std::vector<std::string>{"broken.bmp", "notes.txt", "source.bmp"}));
}

TEST(ResizeTest, OutputNameExtensionChoosesWriter)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    const Bytes pixels{1, 2, 3};
    ASSERT_TRUE(SaveBMP("source.bmp", 1, 1, 24, pixels.data()));
    CResize job = KeepSizeJob();
    ASSERT_TRUE(job.Process("source.bmp", "PHOTO.BMP").Produced());
    // Loading it back as BMP shows that the upper-case extension chose the BMP writer, not just
    // that some file was made.
    EXPECT_TRUE(LoadBMP("PHOTO.BMP"));
}

// A raised bound reaches the caps libjpeg, libtiff and libheif are given
// without overflowing them (2^60 + 1 pixels of 16 bytes would wrap to a
// 16-byte cap): every format still reads, and the thread's own bound is back
// once the file is done.
TEST(ResizeTest, RaisedPixelBoundStillReadsEveryFormat)
{
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd(directory.Path());
    const CImage picture = RandomImage(64, 48, 3, 7);
    // The HEIC source is a ready fixture; the others are written below by the format table's own
    // writers.
    std::vector<std::string> sources{"a.heic"};
    WriteBytes("a.heic", ModernFixture("rgb.heic"));
    for (const char* name : {"a.jpg", "a.tif", "a.png", "a.bmp", "a.tga", "a.webp"}) {
        ASSERT_TRUE(FindFormatForWriting(name)->save(name, picture.GetWidth(), picture.GetHeight(),
                                                     picture.GetBitsPerPixel(), picture.GetData(), 90))
            << name;
        sources.push_back(name);
    }
    // At 16 bytes a pixel the first bound needs 2^44 bytes, which fits 64 bits. The second needs
    // 2^64 + 16, which would wrap to 16, and the largest would wrap as well.
    for (const std::uint64_t bound : {std::uint64_t{1} << 40, (std::uint64_t{1} << 60) + 1, UINT64_MAX}) {
        CResize job = KeepSizeJob();
        job.SetMaxPixels(bound);
        for (const std::string& source : sources) {
            const ConversionOutcome outcome = job.Process(source, "out.bmp");
            EXPECT_TRUE(outcome.Produced()) << source << " at " << bound << ": " << outcome.failureReason;
            // Frees the name for the next source, since the seven sources share one output name.
            std::filesystem::remove("out.bmp");
        }
        // Checked after each bound's seven conversions: a job's own bound must not stay behind on
        // the thread and apply to later work.
        EXPECT_EQ(ImagePixelLimit(), kMaxImagePixels);
    }
}

} // namespace
