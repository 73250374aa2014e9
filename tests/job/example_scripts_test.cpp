/*
 * Runs shipped Lua scripts through whole conversion jobs on tiny BMPs and compares the written
 * pixels byte for byte. A table pairs each script and source picture with the files it must write,
 * and one test loops over it. Every pass gets its own temporary working directory, so files from
 * one case cannot count for the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/Bmp.h"
#include "job/Resize.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The scripts the project ships, in the repository's scripts folder.
fs::path ShippedScript(const std::string& name) { return fs::path(TestDataPath("../../scripts")) / name; }

struct ExampleCase {
    const char* script;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t channels;
    Bytes source;
    // The files written and the pixels each holds, bottom row first.
    std::vector<std::pair<std::string, Bytes>> outputs;
};

const Bytes kColours{0, 0, 0, 255, 255, 255, 200, 100, 50, 10, 128, 240};

// Pixels are red first: greyscale turns 200, 100, 50 into 124, which fits 0.299 * 200 + 0.587 *
// 100 + 0.114 * 50 = 124.2. A fourth channel passes through greyscale and invert unchanged, while
// the frame sets it to 255. In the variants, 240 + 40 stops at 255 and 10 - 40 stops at 0.
std::vector<ExampleCase> ExampleCases()
{
    return {
        {"greyscale.lua", 2, 2, 3, kColours, {{"out.bmp", {0, 0, 0, 255, 255, 255, 124, 124, 124, 105, 105, 105}}}},
        {"greyscale.lua", 2, 1, 4, {200, 100, 50, 7, 10, 128, 240, 0}, {{"out.bmp", {124, 124, 124, 7, 105, 105, 105, 0}}}},
        {"greyscale.lua", 2, 1, 1, {17, 230}, {{"out.bmp", {17, 230}}}},
        {"sepia.lua", 2, 2, 3, kColours, {{"out.bmp", {0, 0, 0, 255, 255, 239, 165, 147, 114, 148, 132, 103}}}},
        {"invert.lua", 2, 2, 3, kColours, {{"out.bmp", {255, 255, 255, 0, 0, 0, 55, 155, 205, 245, 127, 15}}}},
        {"invert.lua", 2, 1, 4, {200, 100, 50, 7, 10, 128, 240, 0}, {{"out.bmp", {55, 155, 205, 7, 245, 127, 15, 0}}}},
        {"invert.lua", 2, 1, 1, {17, 230}, {{"out.bmp", {238, 25}}}},
        {"contrast.lua", 2, 2, 3, kColours, {{"out.bmp", {0, 0, 0, 255, 255, 255, 224, 86, 25, 1, 128, 252}}}},
        {"frame.lua",
         3,
         3,
         3,
         Bytes(27, 90),
         {{"out.bmp", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}},
        {"frame.lua", 3, 1, 4, Bytes(12, 90), {{"out.bmp", {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}}}},
        {"variants.lua",
         2,
         1,
         3,
         {10, 128, 240, 0, 255, 100},
         {{"0001 - out.bmp", {50, 168, 255, 40, 255, 140}}, {"0002 - out.bmp", {0, 88, 200, 0, 215, 60}}}},
    };
}

TEST(ExampleScriptsTest, EachShippedScriptGivesTheExpectedPixels)
{
    for (const ExampleCase& test : ExampleCases()) {
        SCOPED_TRACE(std::string(test.script) + " on " + std::to_string(test.channels) + " channels");
        TemporaryDirectory directory;
        ScopedWorkingDirectory cwd(directory.Path());
        // The job is given a bare script name, so the script is copied to a scripts folder under
        // the working directory.
        fs::create_directory("scripts");
        fs::copy_file(ShippedScript(test.script), fs::path("scripts") / test.script);
        ASSERT_TRUE(SaveBMP("source.bmp", test.width, test.height, test.channels * 8, test.source.data()));

        // With all the sizing flags off the picture keeps its size, so differences in the pixels
        // come from the script alone.
        CResize job(false, false, false, false, false, 100, 75, 75, false);
        job.SetScripts({test.script});
        const ConversionOutcome outcome = job.Process("source.bmp", "out.bmp");
        EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();

        std::vector<std::string> expectedFiles;
        for (const auto& [name, pixels] : test.outputs) {
            expectedFiles.push_back(name);
            LoadedImage written = LoadBMP(name);
            ASSERT_TRUE(written) << name;
            // Reads as many bytes as the table lists, so an entry must not list more than the
            // picture holds.
            EXPECT_EQ(Bytes(written.pixels.get(), written.pixels.get() + pixels.size()), pixels) << name;
        }
        // Compares order as well as names, so variants must be listed as they are written.
        EXPECT_EQ(outcome.writtenFiles, expectedFiles);
    }
}

} // namespace
