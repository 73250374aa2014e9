#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/LibraryVersions.h"
#include "formats/FormatTable.h"
#include "formats/Jpeg.h"
#include "job/Resize.h"
#include "support/CommandRunner.h"
#include "support/PhotoFixtures.h"
#include "support/ImageFixtures.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

CommandResult RunBatchCommand(const std::filesystem::path& directory, const Strings& arguments)
{
    return RunCommand(PLAVENOR_BATCH_PROGRAM, directory, arguments);
}

// A small 24-bit BMP source whose pixels depend on `seed`; returns its pixels.
Bytes WriteSampleBmp(const std::string& path, std::uint32_t seed)
{
    const CImage image = RandomImage(3, 2, 3, seed);
    EXPECT_TRUE(WriteBmpFile(path, image));
    return ImageBytes(image);
}

Bytes LoadedPixels(const std::string& path) { return ImageBytes(ReadBmpFile(path)); }

std::size_t CountLines(const std::string& text)
{
    std::size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

class BatchCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(work.Path() / "in");
        std::filesystem::create_directory(work.Path() / "out");
        red = WriteSampleBmp(work.File("in/red.bmp"), 1);
        blue = WriteSampleBmp(work.File("in/blue.bmp"), 2);
    }
    std::string Out(const std::string& name) const { return (work.Path() / "out" / name).string(); }
    Strings OutList() const { return SortedEntryNames(work.Path() / "out"); }

    TemporaryDirectory work;
    Bytes red;
    Bytes blue;
};

TEST_F(BatchCommandTest, ConvertsEveryFileIntoTheWorkingDirectory)
{
    const CommandResult result =
        RunBatchCommand(work.Path() / "out", {"--format", "bmp", "--keep-size", "../in/red.bmp", "../in/blue.bmp"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_NE(result.output.find("Converted 2 of 2 files"), std::string::npos) << result.output;
    EXPECT_EQ(OutList(), (Strings{"blue.bmp", "red.bmp"}));
    EXPECT_EQ(LoadedPixels(Out("red.bmp")), red);
    EXPECT_EQ(LoadedPixels(Out("blue.bmp")), blue);
}

TEST_F(BatchCommandTest, ChangesDirectoryFirstAndNamesCopiesOfTakenNames)
{
    WriteBytes(Out("red.bmp"), {'o', 'l', 'd'});
    const CommandResult result = RunBatchCommand(
        work.Path(), {"-C", "out", "--quiet", "--format=bmp", "--keep-size", "../in/red.bmp", "../in/red.bmp"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(OutList(), (Strings{"red copy 2.bmp", "red copy.bmp", "red.bmp"}));
    EXPECT_EQ(ReadBytes(Out("red.bmp")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(LoadedPixels(Out("red copy.bmp")), red);
    EXPECT_EQ(LoadedPixels(Out("red copy 2.bmp")), red);
}

TEST_F(BatchCommandTest, FilesWithoutOutputGetALineEachAndExitStatusOne)
{
    WriteBytes(work.File("in/broken.bmp"), {'B', 'M', 9, 9});
    const CommandResult result = RunBatchCommand(
        work.Path() / "out", {"--format", "bmp", "../in/missing.bmp", "../in/red.bmp", "../in/broken.bmp"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(CountLines(result.errors), 2u) << result.errors;
    EXPECT_NE(result.errors.find("plavenor-batch: ../in/missing.bmp: "), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("plavenor-batch: ../in/broken.bmp: "), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("red.bmp"), std::string::npos) << result.errors;
    EXPECT_NE(result.output.find("Converted 1 of 3 files"), std::string::npos) << result.output;
    EXPECT_EQ(OutList(), Strings{"red.bmp"});
}

// Usage errors convert nothing, say why on standard error and exit with 2.
struct UsageCase {
    const char* label;
    Strings arguments;
    const char* messagePart;
};
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.label; }

class BatchCommandUsageTest : public BatchCommandTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(BatchCommandUsageTest, RefusesAndConvertsNothing)
{
    const UsageCase& testCase = GetParam();
    const CommandResult result = RunBatchCommand(work.Path() / "out", testCase.arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.errors.find(testCase.messagePart), std::string::npos) << result.errors;
    EXPECT_TRUE(OutList().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BatchCommandUsageTest,
    ::testing::Values(UsageCase{"badOption", {"--bogus", "../in/red.bmp"}, "unknown option '--bogus'"},
                      UsageCase{"badValue", {"--quality", "200", "../in/red.bmp"}, "'--quality'"},
                      UsageCase{"sharpenAndBlur", {"--sharpen", "--blur", "../in/red.bmp"}, "'--blur'"},
                      UsageCase{"rgbaWithJpg", {"--rgba", "../in/red.bmp"}, "'--rgba'"},
                      UsageCase{"noFiles", {"--format", "bmp"}, "no files"},
                      UsageCase{"missingDirectory", {"-C", "nowhere", "../in/red.bmp"}, "cannot change to directory"}),
    [](const ::testing::TestParamInfo<UsageCase>& param) { return std::string(param.param.label); });

TEST_F(BatchCommandTest, HelpAndVersionGoToStandardOutput)
{
    const CommandResult help = RunBatchCommand(work.Path(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("Usage: plavenor-batch"), std::string::npos);
    const CommandResult version = RunBatchCommand(work.Path(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    std::string expected = std::string("plavenor-batch ") + PLAVENOR_VERSION + "\nbuilt " + PlavenorBuildDate() + "\n";
    for (const LibraryVersion& library : CoreLibraryVersions())
        expected += library.name + " " + library.version + "\n";
    EXPECT_EQ(version.output, expected);
    EXPECT_NE(version.output.find("\nlibtiff 4."), std::string::npos) << version.output;
}

TEST_F(BatchCommandTest, ListsTheScriptsFolderAndRunsChosenScriptsInOrder)
{
    const std::filesystem::path scripts = work.Path() / "out" / "scripts";
    std::filesystem::create_directories(scripts / "tools");
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"red.lua", "SetPixel(0, 0, 1)"},
                                     {"green.lua", "local r = GetPixel(0, 0) SetPixel(0, 0, r * 5, 2)"},
                                     {"broken.lua", "SetPixel(0, 0,, 3)"},
                                     {"notes.txt", ""}})
        WriteBytes((scripts / name).string(), Bytes(text.begin(), text.end()));

    const CommandResult list = RunBatchCommand(work.Path(), {"-C", "out", "--list-scripts"});
    EXPECT_EQ(list.exitCode, 0) << list.errors;
    EXPECT_EQ(list.output, "broken.lua\ngreen.lua\nred.lua\ntools\n");

    const CommandResult run = RunBatchCommand(work.Path() / "out", {"--quiet", "--format", "bmp", "--keep-size",
                                                                      "--script", "red.lua", "--script", "broken.lua",
                                                                      "--script", "green.lua", "../in/red.bmp"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("scripts/broken.lua:1:"), std::string::npos) << run.errors;
    Bytes expected = red;
    expected[0] = 5;
    expected[1] = 2;
    EXPECT_EQ(LoadedPixels(Out("red.bmp")), expected);
}

// A folder of good files of every format and broken ones, converted at
// once: the good ones are written, each broken one gets its reason, the run
// ends with status 1, and nothing already in the output folder changes.
class MixedFolderTest : public BatchCommandTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MixedFolderTest, WritesTheGoodReportsTheBrokenAndChangesNothingElse)
{
    Strings good;
    for (const ImageFormat& format : ImageFormats()) {
        const std::string name = std::string("good.") + format.extensions[0];
        const CImage image = RandomImage(40, 30, 3, static_cast<std::uint32_t>(good.size()) + 1);
        ASSERT_TRUE(format.save(work.File("in/" + name), 40, 30, 24, image.GetData(), 90)) << name;
        good.push_back(name);
    }
    const Bytes jpeg = ReadBytes(work.File("in/good.jpg"));
    const Bytes tiff = ReadBytes(work.File("in/good.tif"));
    const std::vector<std::pair<std::string, Bytes>> broken{
        {"text.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"empty.png", {}},
        {"cut.jpg", Bytes(jpeg.begin(), jpeg.begin() + 20)},
        {"cut.tif", Bytes(tiff.begin(), tiff.begin() + 12)},
        {"header.bmp", {'B', 'M', 0xFF, 0xFF, 0xFF, 0x7F}},
        {"huge.tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 24, 0}},
        {"notes.txt", {'x'}},
    };
    for (const auto& [name, bytes] : broken)
        WriteBytes(work.File("in/" + name), bytes);
    // Outputs already there: one a good file would be named after, one unrelated.
    WriteBytes(Out("good.jpg"), {'o', 'l', 'd'});
    WriteBytes(Out("keep.txt"), {'k'});

    Strings arguments{"--quiet", "--jobs", GetParam()};
    for (const std::string& name : good)
        arguments.push_back("../in/" + name);
    for (const auto& entry : broken)
        arguments.push_back("../in/" + entry.first);
    const CommandResult result = RunBatchCommand(work.Path() / "out", arguments);

    EXPECT_EQ(result.exitCode, 1) << result.errors;
    EXPECT_EQ(CountLines(result.errors), broken.size()) << result.errors;
    for (const auto& entry : broken) {
        const std::string prefix = "plavenor-batch: ../in/" + entry.first + ": ";
        const std::size_t at = result.errors.find(prefix);
        ASSERT_NE(at, std::string::npos) << result.errors;
        EXPECT_NE(result.errors[at + prefix.size()], '\n') << "no reason for " << entry.first;
    }
    // Every output is whole: a JPEG of the fitted size, no temporary left.
    EXPECT_EQ(OutList(), (Strings{"good copy 2.jpg", "good copy 3.jpg", "good copy 4.jpg", "good copy 5.jpg",
                                  "good copy.jpg", "good.jpg", "keep.txt"}));
    EXPECT_EQ(ReadBytes(Out("good.jpg")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(ReadBytes(Out("keep.txt")), Bytes{'k'});
    for (const char* name : {"good copy.jpg", "good copy 2.jpg", "good copy 3.jpg", "good copy 4.jpg", "good copy 5.jpg"}) {
        const LoadedImage thumbnail = LoadJPEG(Out(name));
        ASSERT_TRUE(thumbnail) << name;
        EXPECT_EQ(thumbnail.width, 100u) << name;
        EXPECT_EQ(thumbnail.height, 75u) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, MixedFolderTest, ::testing::Values("1", "2"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return std::string("jobs") + param.param;
                         });

// Files with and without orientation tags, profiles and alpha.
struct PhotoFolder {
    Strings tagged{"turned.jpg", "adobe.png", "sideways.tif", "logo.png"};
    Strings plain{"flat.bmp", "plain.jpg", "still.png", "big.jpg"};

    explicit PhotoFolder(const std::filesystem::path& in)
    {
        const Bytes adobe = FreeIccProfile("compatibleWithAdobeRGB1998.icc");
        const CImage photo = RandomImage(160, 120, 3, 31);
        WriteBytes((in / "turned.jpg").string(), TaggedJpeg(photo, ExifPayload(6, false), adobe));
        WriteBytes((in / "adobe.png").string(), TaggedPng(photo, ExifPayload(3, true), adobe));
        WriteBytes((in / "sideways.tif").string(), TaggedTiff(photo, 6, {}));
        WriteBytes((in / "logo.png").string(), TaggedPng(RandomImage(60, 40, 4, 32), {}, {}));
        WriteSampleBmp((in / "flat.bmp").string(), 33);
        WriteBytes((in / "plain.jpg").string(), TaggedJpeg(photo, {}, {}));
        WriteBytes((in / "still.png").string(), TaggedPng(photo, {}, {}));
        WriteBytes((in / "big.jpg").string(), TaggedJpeg(RandomImage(900, 700, 3, 34), {}, {}));
    }
};

// What the plain pipeline (a CResize with nothing switched on) writes.
Bytes PlainOutput(const std::filesystem::path& source, bool fast)
{
    TemporaryDirectory directory;
    CResize job(false, false, true, false, false, 100, 75, 75, false);
    job.SetFastJpeg(fast);
    const std::string output = directory.File("plain.jpg");
    EXPECT_TRUE(job.Process(source.string(), output).Produced());
    return ReadBytes(output);
}

std::string JpgName(const std::string& source)
{
    return std::filesystem::path(source).stem().string() + ".jpg";
}

TEST_F(BatchCommandTest, PhotoSwitchesOffGiveThePlainPipelineBytes)
{
    const PhotoFolder folder(work.Path() / "in");
    Strings all = folder.tagged;
    all.insert(all.end(), folder.plain.begin(), folder.plain.end());
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "exact");
        std::filesystem::remove_all(work.Path() / "out");
        std::filesystem::create_directory(work.Path() / "out");
        Strings arguments{"--quiet", "--no-auto-orient", "--no-colour-management", "--background", "none"};
        if (fast)
            arguments.push_back("--fast");
        for (const std::string& name : all)
            arguments.push_back("../in/" + name);
        ASSERT_EQ(RunBatchCommand(work.Path() / "out", arguments).exitCode, 0);
        for (const std::string& name : all)
            EXPECT_EQ(ReadBytes(Out(JpgName(name))), PlainOutput(work.Path() / "in" / name, fast)) << name;
    }
}

TEST_F(BatchCommandTest, DefaultsChangeOnlyTaggedProfiledAndTransparentFiles)
{
    const PhotoFolder folder(work.Path() / "in");
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "exact");
        std::filesystem::remove_all(work.Path() / "out");
        std::filesystem::create_directory(work.Path() / "out");
        Strings arguments{"--quiet"};
        if (fast)
            arguments.push_back("--fast");
        for (const Strings* names : {&folder.tagged, &folder.plain})
            for (const std::string& name : *names)
                arguments.push_back("../in/" + name);
        ASSERT_EQ(RunBatchCommand(work.Path() / "out", arguments).exitCode, 0);
        for (const std::string& name : folder.plain)
            EXPECT_EQ(ReadBytes(Out(JpgName(name))), PlainOutput(work.Path() / "in" / name, fast)) << name;
        for (const std::string& name : folder.tagged)
            EXPECT_NE(ReadBytes(Out(JpgName(name))), PlainOutput(work.Path() / "in" / name, fast)) << name;
    }
}

} // namespace
