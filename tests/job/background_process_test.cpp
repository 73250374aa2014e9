/*
 * Checks that transparency is composited over the job's background when the output format has no
 * alpha, whether Process saves the file itself or a Lua script calls Save. The expected bytes come
 * from the same compositing function and JPEG writer, called directly on the same picture. The
 * comparison therefore covers how the job passes the background on, not the blending arithmetic.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/Jpeg.h"
#include "formats/PngEncoder.h"
#include "image/BackgroundComposite.h"
#include "job/Resize.h"
#include "support/ImageFixtures.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the JPEG writer makes of `picture` composited over `background`.
Bytes ExpectedJpeg(const CImage& picture, const std::optional<BackgroundColour>& background)
{
    // The conversion works in place, so it needs a copy. It leaves 3 channels, which matches the
    // 24 bits given to SaveJPEG below.
    CImage flat = picture;
    ConvertChannelsOverBackground(flat, 3, background);
    TemporaryDirectory directory;
    const std::string path = directory.File("expected.jpg");
    EXPECT_TRUE(SaveJPEG(path, flat.GetWidth(), flat.GetHeight(), 24, flat.GetData(), 75));
    return ReadBytes(path);
}

class BackgroundProcessTest : public ::testing::TestWithParam<std::optional<BackgroundColour>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SavePNG("logo.png", picture.GetWidth(), picture.GetHeight(), 32, picture.GetData()));
        job->SetBackground(GetParam());
    }

    // Members are initialised in this order, and cwd reads the path of directory, so directory
    // must stay first. Both exist before SetUp writes logo.png by its relative name.
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd{directory.Path()};
    const CImage picture = RandomImage(12, 9, 4, 51);
    std::unique_ptr<CResize> job = std::make_unique<CResize>(false, false, false, false, false, 100, 75, 75, false);
};

TEST_P(BackgroundProcessTest, OutputWithoutAlphaIsCompositedOverTheBackground)
{
    ASSERT_TRUE(job->Process("logo.png", "logo.jpg").Produced());
    EXPECT_EQ(ReadBytes("logo.jpg"), ExpectedJpeg(picture, GetParam()));
}

TEST_P(BackgroundProcessTest, ScriptSaveUsesTheSameRule)
{
    std::filesystem::create_directory("scripts");
    WriteBytes("scripts/save.lua", Bytes{'S', 'a', 'v', 'e', '(', ')', '\n'});
    job->SetScripts({"save.lua"});
    const ConversionOutcome outcome = job->Process("logo.png", "logo.jpg");
    // A script's save goes to a numbered name, and it is the one file the outcome lists.
    ASSERT_EQ(outcome.writtenFiles, std::vector<std::string>{"0001 - logo.jpg"});
    EXPECT_EQ(ReadBytes("0001 - logo.jpg"), ExpectedJpeg(picture, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, BackgroundProcessTest,
                         ::testing::Values(std::optional<BackgroundColour>(BackgroundColour{}),
                                           std::optional<BackgroundColour>(BackgroundColour{255, 128, 0}),
                                           std::optional<BackgroundColour>()),
                         [](const auto& param) {
                             // Test names must differ, and green is enough to separate the two
                             // colours: 128 gives Orange, 255 gives White.
                             return param.param ? param.param->green == 255 ? "White" : "Orange" : "None";
                         });

} // namespace
