/*
 * Runs the built batch converter as a child process in a temporary folder and checks its exit
 * status, its two output streams and the files it leaves. The base fixture makes in/ with two
 * small pictures and an empty out/; the derived fixtures call its SetUp first and then add
 * scripts, a photo tree or odd file names. Written pictures are compared with pixels kept from
 * setup, with the bytes of a resize job run inside the test, or by size after loading them back.
 * The exit status is 1 when a source has no output and 2 when the run is refused before any file
 * is converted.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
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

// Relative paths in `arguments` are resolved by the program against `directory`, so the same
// source is in/red.bmp from the temporary folder and ../in/red.bmp from out/. A given `inputPath`
// names the file that becomes standard input, which the NUL-separated list test needs.
CommandResult RunBatchCommand(const std::filesystem::path& directory, const Strings& arguments,
                              const std::string& inputPath = {})
{
    return RunCommand(PLAVENOR_BATCH_PROGRAM, directory, arguments, inputPath);
}

// A small 24-bit BMP source whose pixels depend on `seed`; returns its pixels.
Bytes WriteSampleBmp(const std::string& path, std::uint32_t seed)
{
    // A row of 3 pixels takes 9 bytes, which BMP pads to 12, so these small files also exercise
    // row padding. Different seeds matter: tests tell the sources apart by their pixels alone.
    const CImage image = RandomImage(3, 2, 3, seed);
    EXPECT_TRUE(WriteBmpFile(path, image));
    return ImageBytes(image);
}

// Gives the pixels in the same form as WriteSampleBmp returns them, so the two can be compared
// directly.
Bytes LoadedPixels(const std::string& path) { return ImageBytes(ReadBmpFile(path)); }

// Counts newline characters, so a last line without one is not counted. Tests use it to show that
// there are no messages beyond the ones they look for.
std::size_t CountLines(const std::string& text)
{
    std::size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// GoogleTest makes a new fixture object for each test, so a test starts with just these two
// sources and an empty out/, whatever another test wrote. The names red and blue are labels; the
// pixels are random.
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
    // Lists the entries directly in out/, folders included, so a test with a scripts folder there
    // sees "scripts" in the list.
    Strings OutList() const { return SortedEntryNames(work.Path() / "out"); }

    TemporaryDirectory work;
    Bytes red;
    Bytes blue;
};

TEST_F(BatchCommandTest, ConvertsEveryFileIntoTheWorkingDirectory)
{
    // With no -o the outputs go to the working directory. --keep-size is what makes the pixel
    // comparison below possible: without it a picture is fitted to a new size, as the 40x30 ones
    // in MixedFolderTest become 100x75.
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
    // The sources are reached from out/, not from the folder the program is started in, so they
    // are found only if -C takes effect before the paths are used.
    const CommandResult result = RunBatchCommand(
        work.Path(), {"-C", "out", "--quiet", "--format=bmp", "--keep-size", "../in/red.bmp", "../in/red.bmp"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.output, "");
    // The taken name red.bmp leads to "red copy.bmp" and then "red copy 2.bmp". In the sorted list
    // a space comes before a dot, so "copy 2" stands before "copy.bmp" and the plain name is last.
    // Both copies come from one source, so it does not matter which was written first.
    EXPECT_EQ(OutList(), (Strings{"red copy 2.bmp", "red copy.bmp", "red.bmp"}));
    EXPECT_EQ(ReadBytes(Out("red.bmp")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(LoadedPixels(Out("red copy.bmp")), red);
    EXPECT_EQ(LoadedPixels(Out("red copy 2.bmp")), red);
}

TEST_F(BatchCommandTest, FilesWithoutOutputGetALineEachAndExitStatusOne)
{
    // Four bytes are too few for a BMP header, so this file opens but cannot be read, while
    // missing.bmp cannot even be opened. The good file stands between the two to show that a
    // failure does not stop the run.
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
    // The label becomes part of the test's name, so it must be unique and made of letters, digits
    // and underscores. messagePart is looked for anywhere in standard error, so it need not be the
    // whole message.
    const char* label;
    Strings arguments;
    const char* messagePart;
};
// GoogleTest finds this overload by the argument's namespace and prints the label when a case
// fails; without it the struct would be shown as raw bytes.
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.label; }

// Takes WithParamInterface and not TestWithParam, because the latter also derives from
// ::testing::Test and the fixture would then have that base twice.
class BatchCommandUsageTest : public BatchCommandTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(BatchCommandUsageTest, RefusesAndConvertsNothing)
{
    const UsageCase& testCase = GetParam();
    // The run starts in out/ without -o, so an output written in spite of the error would land
    // there and fail the check for an empty folder.
    const CommandResult result = RunBatchCommand(work.Path() / "out", testCase.arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.errors.find(testCase.messagePart), std::string::npos) << result.errors;
    EXPECT_TRUE(OutList().empty());
}

// Apart from noFiles, the cases name ../in/red.bmp or ../in, so the refusal comes from the option
// under test and not from a lack of sources. rgbaWithJpg gives no --format because the default
// output is already JPEG. nearOption shows that a shortened option name is not accepted, only
// answered with a suggestion.
INSTANTIATE_TEST_SUITE_P(
    Lines, BatchCommandUsageTest,
    ::testing::Values(UsageCase{"badOption", {"--bogus", "../in/red.bmp"}, "unknown option '--bogus'"},
                      UsageCase{"badValue", {"--quality", "200", "../in/red.bmp"}, "'--quality'"},
                      UsageCase{"sharpenAndBlur", {"--sharpen", "--blur", "../in/red.bmp"}, "'--blur'"},
                      UsageCase{"rgbaWithJpg", {"--rgba", "../in/red.bmp"}, "'--rgba'"},
                      UsageCase{"noFiles", {"--format", "bmp"}, "no files"},
                      UsageCase{"nearOption", {"--recur", "../in"}, "unknown option '--recur'; did you mean '--recursive'?"},
                      UsageCase{"missingDirectory", {"-C", "nowhere", "../in/red.bmp"}, "cannot change to directory"}),
    [](const ::testing::TestParamInfo<UsageCase>& param) { return std::string(param.param.label); });

TEST_F(BatchCommandTest, HelpAndVersionGoToStandardOutput)
{
    const CommandResult help = RunBatchCommand(work.Path(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("Usage: plavenor-batch"), std::string::npos);
    const CommandResult version = RunBatchCommand(work.Path(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // The expected text is built from the same library list that is linked into the test, so it
    // follows library updates without an edit. The order of that list is part of the check.
    std::string expected = std::string("plavenor-batch ") + PLAVENOR_VERSION + "\nbuilt " + PlavenorBuildDate() + "\n";
    for (const LibraryVersion& library : CoreLibraryVersions())
        expected += library.name + " " + library.version + "\n";
    EXPECT_EQ(version.output, expected);
    // The text above would also match if the library list were empty on both sides; naming one
    // library outright rules that out.
    EXPECT_NE(version.output.find("\nlibtiff 4."), std::string::npos) << version.output;
}

// A scripts folder in out/: scripts that colour pixel (0, 0), one that
// fails while it runs, one that does not compile, and what is not a script.
class ScriptsFolderTest : public BatchCommandTest {
protected:
    void SetUp() override
    {
        // This override replaces the base's SetUp, so it has to call it for in/red.bmp and `red`,
        // which RedThenGreen() starts from.
        BatchCommandTest::SetUp();
        WriteScripts(work.Path() / "out" / "scripts");
    }
    static void WriteScripts(const std::filesystem::path& scripts)
    {
        // Creating tools makes the scripts folder above it as well. tools stays empty and stands
        // for a subfolder among the scripts.
        std::filesystem::create_directories(scripts / "tools");
        // The first entry spells out its type because the element type of the list is deduced from
        // it; the other entries are converted to that type.
        for (const auto& [name, text] : {std::pair<std::string, std::string>{"red.lua", "SetPixel(0, 0, 1)"},
                                         {"green.lua", "local r = GetPixel(0, 0) SetPixel(0, 0, r * 5, 2)"},
                                         {"fails.lua", "error('no luck')"},
                                         {"broken.lua", "SetPixel(0, 0,, 3)"},
                                         {"notes.txt", ""}})
            WriteBytes((scripts / name).string(), Bytes(text.begin(), text.end()));
    }
    // The first script sets the first channel of pixel (0, 0) to 1; the second reads it back,
    // writes 1 * 5 = 5 and sets the second channel to 2. Run the other way round, the first
    // channel would end as 1, so the 5 proves the order. The third channel and all other pixels
    // stay as they were in the source.
    Bytes RedThenGreen() const
    {
        Bytes expected = red;
        expected[0] = 5;
        expected[1] = 2;
        return expected;
    }
};

TEST_F(ScriptsFolderTest, ListsTheScriptsFolderAndRunsChosenScriptsInOrder)
{
    const CommandResult list = RunBatchCommand(work.Path(), {"-C", "out", "--list-scripts"});
    EXPECT_EQ(list.exitCode, 0) << list.errors;
    // Listing does not compile anything, so broken.lua is shown like the others. The subfolder is
    // listed and notes.txt is not.
    EXPECT_EQ(list.output, "broken.lua\nfails.lua\ngreen.lua\nred.lua\ntools\n");

    // With or without ".lua"; a script that fails while running is reported
    // for the file and skipped.
    const CommandResult run = RunBatchCommand(work.Path() / "out", {"--quiet", "--format", "bmp", "--keep-size",
                                                                      "--script", "red", "--script", "fails.lua",
                                                                      "--script=green", "../in/red.bmp"});
    // A script that fails while it runs does not count as a failed file: the output is still
    // written, so the status is 0 even though there is a line on standard error.
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "plavenor-batch: ../in/red.bmp: scripts/fails.lua:1: no luck\n");
    // This also shows that the scripts after the failing one still run, since green's values are
    // in the output.
    EXPECT_EQ(LoadedPixels(Out("red.bmp")), RedThenGreen());
}

// A script that cannot run is found before any file is converted.
TEST_F(ScriptsFolderTest, ScriptThatCannotBeFoundOrCompiledIsAUsageError)
{
    // notes exists as notes.txt, which is not enough, because a name is matched with ".lua" or as
    // it stands. tools does match an entry but is a folder and cannot be read as a script. Its
    // message has no line end here because the system's reason follows, which is why the check is
    // for the start of the text.
    const std::pair<const char*, std::string> cases[] = {
        {"sepia", "plavenor-batch: script 'sepia' is not in scripts (--list-scripts shows the names there)\n"},
        {"notes", "plavenor-batch: script 'notes' is not in scripts (--list-scripts shows the names there)\n"},
        {"broken", "plavenor-batch: cannot use script 'broken': scripts/broken.lua:1: unexpected symbol near ','\n"},
        {"tools", "plavenor-batch: cannot use script 'tools': cannot read scripts/tools"},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        // A good script comes first and the source is good too, so a program that checked scripts
        // one at a time during the run would already have written something.
        const CommandResult result =
            RunBatchCommand(work.Path() / "out", {"--format", "bmp", "--script", "red", "--script", name, "../in/red.bmp"});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.errors.starts_with(message)) << result.errors;
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(OutList(), Strings{"scripts"});
    }
}

// Installed as PREFIX/bin/plavenor-batch, the command offers and runs the
// examples in PREFIX/share/plavenor/scripts unless the working folder has
// its own scripts folder.
TEST_F(ScriptsFolderTest, FallsBackToTheScriptsInstalledWithTheProgram)
{
    const std::filesystem::path prefix = work.Path() / "prefix";
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(prefix / "share" / "plavenor");
    const std::filesystem::path program = prefix / "bin" / "plavenor-batch";
    std::filesystem::copy_file(PLAVENOR_BATCH_PROGRAM, program);
    // The folder is moved, not copied, so out/ has no scripts of its own and the listing below can
    // only come from the prefix.
    std::filesystem::rename(work.Path() / "out" / "scripts", prefix / "share" / "plavenor" / "scripts");

    const CommandResult list = RunCommand(program.string(), work.Path() / "out", {"--list-scripts"});
    EXPECT_EQ(list.exitCode, 0) << list.errors;
    EXPECT_EQ(list.output, "broken.lua\nfails.lua\ngreen.lua\nred.lua\ntools\n");
    const CommandResult run = RunCommand(program.string(), work.Path() / "out",
                                         {"-q", "--format", "bmp", "--keep-size", "--script", "red", "--script",
                                          "green.lua", "../in/red.bmp"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(LoadedPixels(Out("red.bmp")), RedThenGreen());

    // A scripts folder in the working directory wins, even an empty one.
    std::filesystem::create_directory(work.Path() / "out" / "scripts");
    const CommandResult local = RunCommand(program.string(), work.Path() / "out", {"--list-scripts"});
    EXPECT_EQ(local.output, "");
    // red.lua is still in the prefix, so status 2 shows that the two folders are not merged: an
    // empty local folder hides the installed scripts completely.
    const CommandResult missing = RunCommand(program.string(), work.Path() / "out", {"--script", "red", "../in/red.bmp"});
    EXPECT_EQ(missing.exitCode, 2) << missing.errors;
}

TEST_F(BatchCommandTest, VerboseNamesEachOutputWithItsSource)
{
    WriteBytes(Out("red.bmp"), {'o', 'l', 'd'});
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        // The second round must start without thumbs/, or the names of the first would be taken
        // and the outputs would be "red copy 2.bmp" and "red copy 3.bmp".
        std::filesystem::remove_all(work.Path() / "out" / "thumbs");
        const CommandResult result =
            RunBatchCommand(work.Path() / "out", {"-v", "--jobs", jobs, "--format", "bmp", "../in/red.bmp", "../in/gone.bmp",
                                                  "../in/red.bmp", "-o", "thumbs", "--name", "%s"});
        EXPECT_EQ(result.exitCode, 1) << result.errors;
        // The whole text is compared for one job and for two, so the lines must come in the order
        // of the arguments however the jobs finish. The old red.bmp in out/ does not matter here,
        // as names are only compared within thumbs/.
        EXPECT_EQ(result.output, "../in/red.bmp -> thumbs/red.bmp\n../in/red.bmp -> thumbs/red copy.bmp\nConverted 2 of 3 "
                                 "files into " + (work.Path() / "out" / "thumbs").string() + "\n");
        EXPECT_NE(result.errors.find("plavenor-batch: ../in/gone.bmp: "), std::string::npos) << result.errors;
    }
    // -q drops the closing summary but leaves the lines that --verbose asks for. This run writes
    // into out/ itself, where red.bmp is taken, hence the copy.
    const CommandResult copy = RunBatchCommand(work.Path() / "out", {"--verbose", "-q", "--format", "bmp", "../in/red.bmp"});
    EXPECT_EQ(copy.exitCode, 0) << copy.errors;
    EXPECT_EQ(copy.output, "../in/red.bmp -> red copy.bmp\n");
}

// Warnings go to standard error; the run goes on as asked.
TEST_F(BatchCommandTest, OptionsThatDoNothingAreWarnedAboutAndTheRunGoesOn)
{
    const CommandResult result = RunBatchCommand(
        work.Path() / "out", {"-q", "--format", "bmp", "--quality", "50", "--lossless", "--name", "thumb", "../in/red.bmp",
                              "../in/blue.bmp"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // The warnings have a fixed order of their own: --lossless comes before --quality although it
    // was given after it. The comparison is exact, so a further warning would fail the test.
    EXPECT_EQ(result.errors,
              "plavenor-batch: warning: option '--lossless' is ignored: only --format webp has a lossless mode, not bmp\n"
              "plavenor-batch: warning: option '--quality' is ignored: --format bmp has no quality\n"
              "plavenor-batch: warning: option '--name' has no %s: every output would share the name 'thumb', told "
              "apart only by \" copy\", \" copy 2\"...\n");
    // Two sources and a fixed name give one plain output and one copy. The check does not depend
    // on which source got which name.
    EXPECT_EQ(OutList(), (Strings{"thumb copy.bmp", "thumb.bmp"}));
}

// Every format the program reads, converted to every format it writes, and
// each output read back: the picture's size survives every pair, and the
// lossless WebP output of a PNG is its exact pixels.
TEST_F(BatchCommandTest, ConvertsEachFormatToEveryOutputFormatAndBack)
{
    const Strings sources{"rgb.heic", "rgb.avif", "lossy.webp", "lossless.jxl", "plain.gif", "source_rgba.png"};
    for (const std::string& source : sources)
        WriteBytes(work.File("in/" + source), ReadBytes(TestDataPath("modern/" + source)));
    for (const char* output : {"jpg", "png", "bmp", "tga", "tif", "webp", "avif"}) {
        SCOPED_TRACE(output);
        const std::filesystem::path folder = work.Path() / "out" / output;
        // Each output format gets its own folder, so names taken in one round cannot turn the
        // outputs of the next into copies. That folder is one level deeper, hence the ../../in/
        // below.
        std::filesystem::create_directory(folder);
        Strings arguments{"--quiet", "--keep-size", "--format", output};
        for (const std::string& source : sources)
            arguments.push_back("../../in/" + source);
        const CommandResult result = RunBatchCommand(folder, arguments);
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        for (const std::string& source : sources) {
            const std::string written =
                (folder / std::filesystem::path(source).replace_extension(output)).string();
            // The reader is looked up from the written file, and the size it reports must be the
            // 16x12 of the fixtures. Pixels are not compared here, because some of these formats
            // lose detail.
            const ImageFormat* format = FindFormatForReading(written);
            ASSERT_NE(format, nullptr) << written;
            const LoadedImage back = format->load(written);
            ASSERT_TRUE(back) << written << ": " << LastCodecFailure().reason;
            EXPECT_EQ(back.width, 16u) << written;
            EXPECT_EQ(back.height, 12u) << written;
        }
    }
    const CommandResult exact = RunBatchCommand(work.Path() / "out",
                                                {"--quiet", "--keep-size", "--format", "webp", "--lossless", "--rgba",
                                                 "../in/source_rgba.png"});
    ASSERT_EQ(exact.exitCode, 0) << exact.errors;
    const LoadedImage back = FindImageFormat(ImageFormatId::WebP)->load(Out("source_rgba.webp"));
    const LoadedImage source = FindImageFormat(ImageFormatId::Png)->load(work.File("in/source_rgba.png"));
    // Both loads are checked before their pixels are touched, since a failed load has no picture
    // to compare.
    ASSERT_TRUE(back);
    ASSERT_TRUE(source);
    // The loaded pixels come as a bare pointer without a length, so the range is worked out from
    // the known size: 16 * 12 pixels of 4 bytes are 768 bytes, alpha included.
    EXPECT_EQ(Bytes(back.pixels.get(), back.pixels.get() + 16 * 12 * 4),
              Bytes(source.pixels.get(), source.pixels.get() + 16 * 12 * 4));
}

// A folder of good files of every format and broken ones, converted at
// once: the good ones are written, each broken one gets its reason, the run
// ends with status 1, and nothing already in the output folder changes.
class MixedFolderTest : public BatchCommandTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MixedFolderTest, WritesTheGoodReportsTheBrokenAndChangesNothingElse)
{
    // Formats the program writes get a file of its own writer; the read-only
    // ones a committed fixture made by their reference encoder.
    const std::map<ImageFormatId, std::string> readOnlyFixtures{
        {ImageFormatId::Heic, "modern/rgb.heic"}, {ImageFormatId::JpegXl, "modern/lossless.jxl"},
        {ImageFormatId::Gif, "modern/plain.gif"}, {ImageFormatId::Raw, "raw/small_4x3.dng"}};
    Strings good;
    // Each entry is a file name and its complete contents. notes.txt is given to the program by
    // name, so it must be reported; a walk through a folder would pass over such a file in
    // silence.
    std::vector<std::pair<std::string, Bytes>> broken{
        {"text.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"empty.png", {}},
        {"header.bmp", {'B', 'M', 0xFF, 0xFF, 0xFF, 0x7F}},
        {"huge.tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 24, 0}},
        {"notes.txt", {'x'}},
    };
    // The loop goes over the program's own format table, so a new format is covered without an
    // edit if it can be written. A new read-only format needs an entry in readOnlyFixtures, or
    // at() throws.
    for (const ImageFormat& format : ImageFormats()) {
        const std::string name = std::string("good.") + format.extensions[0];
        if (format.save) {
            // The number of good files so far serves as the seed, so the pictures differ. 40x30 is
            // enlarged 2.5 times to the 100x75 checked at the end, and a fixture has to have the
            // same 4:3 shape to pass that check.
            const CImage image = RandomImage(40, 30, 3, static_cast<std::uint32_t>(good.size()) + 1);
            ASSERT_TRUE(format.save(work.File("in/" + name), 40, 30, 24, image.GetData(), 90)) << name;
        } else {
            WriteBytes(work.File("in/" + name), ReadBytes(TestDataPath(readOnlyFixtures.at(format.id))));
        }
        good.push_back(name);
        // Every format also gets a file cut short. BMP and TGA are covered by
        // the broken headers above, PNG by the empty file.
        if (format.id != ImageFormatId::Bmp && format.id != ImageFormatId::Tga && format.id != ImageFormatId::Png) {
            // A file must be at least 20 bytes long here, or the end of the range would lie beyond
            // its data.
            const Bytes whole = ReadBytes(work.File("in/" + name));
            broken.push_back({std::string("cut.") + format.extensions[0], Bytes(whole.begin(), whole.begin() + 20)});
        }
    }
    for (const auto& [name, bytes] : broken)
        WriteBytes(work.File("in/" + name), bytes);
    // Outputs already there: one a good file would be named after, one unrelated.
    WriteBytes(Out("good.jpg"), {'o', 'l', 'd'});
    WriteBytes(Out("keep.txt"), {'k'});

    // No --format, size or output folder is given, so this run uses the defaults: JPEG files of
    // the fitted size in the working directory.
    Strings arguments{"--quiet", "--jobs", GetParam()};
    for (const std::string& name : good)
        arguments.push_back("../in/" + name);
    for (const auto& entry : broken)
        arguments.push_back("../in/" + entry.first);
    const CommandResult result = RunBatchCommand(work.Path() / "out", arguments);

    EXPECT_EQ(result.exitCode, 1) << result.errors;
    // The count and the prefixes together give exactly one line for each broken file and none for
    // a good one.
    EXPECT_EQ(CountLines(result.errors), broken.size()) << result.errors;
    for (const auto& entry : broken) {
        const std::string prefix = "plavenor-batch: ../in/" + entry.first + ": ";
        const std::size_t at = result.errors.find(prefix);
        ASSERT_NE(at, std::string::npos) << result.errors;
        EXPECT_NE(result.errors[at + prefix.size()], '\n') << "no reason for " << entry.first;
    }
    // Every output is whole: a JPEG of the fitted size, no temporary left.
    Strings written{"good copy.jpg"};
    // All good sources share the stem "good" and good.jpg is taken, so the outputs are "good
    // copy.jpg" and then numbers from 2 up to the number of sources. Three sources would give
    // copy, copy 2 and copy 3. Which source got which name is left open, since two jobs may finish
    // in either order.
    for (std::size_t copy = 2; copy <= good.size(); ++copy)
        written.push_back("good copy " + std::to_string(copy) + ".jpg");
    Strings expectedList = written;
    expectedList.insert(expectedList.end(), {"good.jpg", "keep.txt"});
    // The list was built in number order but OutList() is sorted as text, where "good copy 10.jpg"
    // comes before "good copy 2.jpg".
    std::sort(expectedList.begin(), expectedList.end());
    EXPECT_EQ(OutList(), expectedList);
    EXPECT_EQ(ReadBytes(Out("good.jpg")), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(ReadBytes(Out("keep.txt")), Bytes{'k'});
    for (const std::string& name : written) {
        const LoadedImage thumbnail = LoadJPEG(Out(name));
        ASSERT_TRUE(thumbnail) << name;
        EXPECT_EQ(thumbnail.width, 100u) << name;
        EXPECT_EQ(thumbnail.height, 75u) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, MixedFolderTest, ::testing::Values("1", "2"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             // Names the cases jobs1 and jobs2 instead of the plain index
                             // GoogleTest would use.
                             return std::string("jobs") + param.param;
                         });

// Files with and without orientation tags, profiles and alpha.
struct PhotoFolder {
    // The first list holds the files that the default settings treat specially, the second those
    // they must leave alone. logo.png carries no tag or profile; it is in the first list because
    // it has four channels.
    Strings tagged{"turned.jpg", "adobe.png", "sideways.tif", "logo.png"};
    Strings plain{"flat.bmp", "plain.jpg", "still.png", "big.jpg"};

    // The folder must exist already. The names written here have to match the two lists, because a
    // listed file that is absent makes the run end with status 1. The stems must all differ, since
    // the tests look up an output as the stem plus ".jpg".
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

// What the plain pipeline (a CResize with nothing switched on but the
// resampler) writes.
Bytes PlainOutput(const std::filesystem::path& source, bool fast, ResamplerKind resampler)
{
    TemporaryDirectory directory;
    // These values have to agree with the command's defaults: the tests that use this pass no size
    // or quality and compare whole files byte for byte, so a changed default must be changed here
    // as well.
    CResize job(false, false, true, false, false, 100, 75, 75, false);
    job.SetFastJpeg(fast);
    job.SetResampler(resampler);
    const std::string output = directory.File("plain.jpg");
    EXPECT_TRUE(job.Process(source.string(), output).Produced());
    return ReadBytes(output);
}

// The output name the command gives when nothing is taken: adobe.png becomes adobe.jpg and
// turned.jpg keeps its name.
std::string JpgName(const std::string& source)
{
    return std::filesystem::path(source).stem().string() + ".jpg";
}

// With --resampler classic the bytes, sizes included, are the original
// pipeline's; without it, the same pipeline with the linear resampler.
TEST_F(BatchCommandTest, PhotoSwitchesOffGiveThePlainPipelineBytes)
{
    const PhotoFolder folder(work.Path() / "in");
    Strings all = folder.tagged;
    all.insert(all.end(), folder.plain.begin(), folder.plain.end());
    for (const ResamplerKind resampler : {ResamplerKind::Classic, ResamplerKind::Linear})
        for (bool fast : {false, true}) {
            SCOPED_TRACE(fast ? "fast" : "exact");
            SCOPED_TRACE(resampler == ResamplerKind::Classic ? "classic" : "default");
            // out/ is emptied before each of the four rounds. With the old files in place the new
            // outputs would become "... copy.jpg", and the checks below would read the results of
            // an earlier round.
            std::filesystem::remove_all(work.Path() / "out");
            std::filesystem::create_directory(work.Path() / "out");
            // These options switch off turning by the orientation tag, colour conversion and
            // filling behind transparency, which are the steps that set the tagged files apart
            // from the plain ones.
            Strings arguments{"--quiet", "--no-auto-orient", "--no-colour-management", "--background", "none"};
            if (resampler == ResamplerKind::Classic)
                arguments.insert(arguments.end(), {"--resampler", "classic"});
            if (fast)
                arguments.push_back("--fast");
            for (const std::string& name : all)
                arguments.push_back("../in/" + name);
            ASSERT_EQ(RunBatchCommand(work.Path() / "out", arguments).exitCode, 0);
            for (const std::string& name : all)
                EXPECT_EQ(ReadBytes(Out(JpgName(name))), PlainOutput(work.Path() / "in" / name, fast, resampler))
                    << name;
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
            EXPECT_EQ(ReadBytes(Out(JpgName(name))), PlainOutput(work.Path() / "in" / name, fast, ResamplerKind::Linear))
                << name;
        // This half keeps the test from passing when the defaults do nothing at all. It shows that
        // each of these files was treated differently, not that the result is right.
        for (const std::string& name : folder.tagged)
            EXPECT_NE(ReadBytes(Out(JpgName(name))), PlainOutput(work.Path() / "in" / name, fast, ResamplerKind::Linear))
                << name;
    }
}

// photos/ with images at three depths, a name that repeats in a subfolder,
// and what a walk leaves out: a text file, a hidden image, a link loop.
class FolderSourcesTest : public BatchCommandTest {
protected:
    void SetUp() override
    {
        BatchCommandTest::SetUp();
        const std::filesystem::path photos = work.Path() / "photos";
        std::filesystem::create_directories(photos / "2024" / "jan");
        top = WriteSampleBmp(work.File("photos/a.bmp"), 11);
        nested = WriteSampleBmp(work.File("photos/2024/a.bmp"), 12);
        second = WriteSampleBmp(work.File("photos/2024/b.bmp"), 13);
        deep = WriteSampleBmp(work.File("photos/2024/jan/c.bmp"), 14);
        WriteSampleBmp(work.File("photos/.hidden.bmp"), 15);
        WriteBytes(work.File("photos/notes.txt"), {'x'});
        // The link in photos/2024 points to photos itself, so a walk that followed it would meet
        // the same pictures again and again.
        std::filesystem::create_directory_symlink("..", photos / "2024" / "up");
    }
    // Gives paths relative to `folder`, with the subfolders as entries of their own, so a stray
    // empty folder shows up too. Sorting is needed because a directory walk has no fixed order.
    Strings TreeList(const std::string& folder) const
    {
        Strings names;
        const std::filesystem::path root = work.Path() / folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            names.push_back(entry.path().lexically_relative(root).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The pixels of a.bmp, 2024/a.bmp, 2024/b.bmp and 2024/jan/c.bmp. The two files called a.bmp
    // differ, so a mix-up between folders is noticed.
    Bytes top, nested, second, deep;
};

TEST_F(FolderSourcesTest, FolderWithoutRecursiveTakesItsOwnImagesOnly)
{
    const CommandResult result =
        RunBatchCommand(work.Path(), {"--format", "bmp", "--keep-size", "-o", "thumbs", "photos"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    // "1 of 1" means that the hidden picture, the text file and the subfolder are not counted as
    // failures but are no sources at all. The summary gives the full path although -o was
    // relative.
    EXPECT_NE(result.output.find("Converted 1 of 1 files into " + (work.Path() / "thumbs").string()),
              std::string::npos)
        << result.output;
    EXPECT_EQ(TreeList("thumbs"), Strings{"a.bmp"});
    EXPECT_EQ(LoadedPixels(work.File("thumbs/a.bmp")), top);
}

TEST_F(FolderSourcesTest, RecursiveOutputsMirrorTheTree)
{
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        const std::string into = std::string("thumbs") + jobs;
        // With a single folder argument the tree starts right below it, so there is no photos/
        // level in the output, and the slash at the end of the argument changes nothing. Each
        // round has its own output folder so that the second does not produce copies.
        const CommandResult result = RunBatchCommand(
            work.Path(), {"-r", "--jobs", jobs, "--format", "bmp", "--keep-size", "--output-dir", into, "photos/"});
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(TreeList(into), (Strings{"2024", "2024/a.bmp", "2024/b.bmp", "2024/jan", "2024/jan/c.bmp", "a.bmp"}));
        EXPECT_EQ(LoadedPixels(work.File(into + "/a.bmp")), top);
        EXPECT_EQ(LoadedPixels(work.File(into + "/2024/a.bmp")), nested);
        EXPECT_EQ(LoadedPixels(work.File(into + "/2024/b.bmp")), second);
        EXPECT_EQ(LoadedPixels(work.File(into + "/2024/jan/c.bmp")), deep);
    }
}

TEST_F(FolderSourcesTest, RecursiveWithoutOutputFolderMirrorsIntoTheWorkingFolder)
{
    // The program runs in out/ and has no -o, so the subfolders 2024 and 2024/jan must be made in
    // the working folder.
    const CommandResult run = RunBatchCommand(work.Path() / "out", {"-r", "-q", "--format", "bmp", "../photos"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(TreeList("out"), (Strings{"2024", "2024/a.bmp", "2024/b.bmp", "2024/jan", "2024/jan/c.bmp", "a.bmp"}));
}

// Folder arguments: what a user is told, and where outputs go.
TEST_F(FolderSourcesTest, FoldersWithoutImagesAreNamedAndAMissingFolderIsNotFound)
{
    std::filesystem::create_directories(work.Path() / "empty" / "deeper");
    std::filesystem::create_directories(work.Path() / "bare");
    struct Case {
        Strings arguments;
        const char* errors;
        int exitCode;
    };
    // The hint about -r appears only where it could help: empty has a subfolder, bare has none,
    // and the second case already uses -r. A folder without pictures is no failure and gives 0,
    // while a path that does not exist is reported like a missing file and gives 1.
    const Case cases[] = {
        {{"empty"}, "plavenor-batch: no image files in empty; use -r for its subfolders\n", 0},
        {{"-r", "empty"}, "plavenor-batch: no image files in empty\n", 0},
        {{"bare"}, "plavenor-batch: no image files in bare\n", 0},
        {{"photos/2023"}, "plavenor-batch: photos/2023: cannot open file: No such file or directory\n", 1},
        {{"in/gone.bmp"}, "plavenor-batch: in/gone.bmp: cannot open file: No such file or directory\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        Strings arguments{"--format", "bmp", "-o", "thumbs"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const CommandResult result = RunBatchCommand(work.Path(), arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.errors, c.errors);
    }
}

TEST_F(FolderSourcesTest, TwoFolderArgumentsEachGetAFolderOfTheirOwnName)
{
    std::filesystem::create_directories(work.Path() / "more" / "2023");
    const Bytes other = WriteSampleBmp(work.File("more/2023/a.bmp"), 16);
    // With two folders the last part of each path becomes a level of the output, and the slash
    // after photos/2024/ does not make that name empty. This keeps the two files called a.bmp
    // apart without a copy.
    const CommandResult result = RunBatchCommand(
        work.Path(), {"-r", "-q", "--format", "bmp", "--keep-size", "-o", "mo", "photos/2024/", "more/2023"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(TreeList("mo"), (Strings{"2023", "2023/a.bmp", "2024", "2024/a.bmp", "2024/b.bmp", "2024/jan",
                                       "2024/jan/c.bmp"}));
    EXPECT_EQ(LoadedPixels(work.File("mo/2023/a.bmp")), other);
    EXPECT_EQ(LoadedPixels(work.File("mo/2024/a.bmp")), nested);
}

// Run twice into a folder inside the sources: the second run must not take
// the first run's thumbnails as sources.
TEST_F(FolderSourcesTest, AWalkNeverGoesIntoTheOutputFolder)
{
    for (int run = 0; run < 2; ++run) {
        const CommandResult result =
            RunBatchCommand(work.Path(), {"-r", "--format", "bmp", "-o", "photos/thumbs", "photos"});
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        // The tree has four sources in both rounds. If the second walk went into photos/thumbs it
        // would find the four pictures of the first round as well and count eight.
        EXPECT_NE(result.output.find("Converted 4 of 4 files"), std::string::npos) << result.output;
    }
    const Strings made = TreeList("photos/thumbs");
    // A thumbnail taken as a source would be mirrored to photos/thumbs/thumbs/..., so no path in
    // the output may contain the folder's name again.
    EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const std::string& name) {
                  return name.find("thumbs") != std::string::npos;
              }),
              0);
    // The copy proves that the second round really wrote next to the first, so the checks above
    // were not met by a run that did nothing.
    EXPECT_NE(std::find(made.begin(), made.end(), "2024/jan/c copy.bmp"), made.end());
}

TEST_F(FolderSourcesTest, RecursiveKeepsTheFoldersOfListedRelativePaths)
{
    // The third path leaves the working folder and comes back into it by name; it names an
    // existing file but still counts as climbing out. The fourth is absolute.
    const std::string list = "photos/2024/jan/c.bmp\nphotos/a.bmp\n../" + work.Path().filename().string() +
                             "/in/red.bmp\n" + work.File("in/blue.bmp") + "\n";
    WriteBytes(work.File("list"), Bytes(list.begin(), list.end()));
    const CommandResult result = RunBatchCommand(
        work.Path(), {"-r", "-q", "--format", "bmp", "--keep-size", "--files-from", "list", "-o", "listed"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // A path that climbs out or is absolute goes into the output folder itself.
    EXPECT_EQ(TreeList("listed"), (Strings{"blue.bmp", "photos", "photos/2024", "photos/2024/jan",
                                           "photos/2024/jan/c.bmp", "photos/a.bmp", "red.bmp"}));
    EXPECT_EQ(LoadedPixels(work.File("listed/photos/2024/jan/c.bmp")), deep);
}

TEST_F(BatchCommandTest, OutputFolderAndNameTemplateKeepTheCollisionRule)
{
    // Neither new nor new/thumbs exists yet, so the first run has to create both levels.
    const Strings common{"-q", "--format", "bmp", "--keep-size", "-o", "new/thumbs", "--name", "tn_%s"};
    Strings first = common;
    first.insert(first.end(), {"--jobs", "1", "in/red.bmp", "in/red.bmp"});
    const CommandResult one = RunBatchCommand(work.Path(), first);
    EXPECT_EQ(one.exitCode, 0) << one.errors;
    const std::string thumbs = work.File("new/thumbs");
    WriteBytes(thumbs + "/tn_blue.bmp", {'o', 'l', 'd'});

    Strings second = common;
    second.insert(second.end(), {"--jobs", "2", "in/red.bmp", "in/blue.bmp"});
    const CommandResult two = RunBatchCommand(work.Path(), second);
    EXPECT_EQ(two.exitCode, 0) << two.errors;

    Strings names;
    for (const auto& entry : std::filesystem::directory_iterator(thumbs))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The first run gave tn_red and tn_red copy, so red's next name is "copy 2", while tn_blue was
    // taken by the old file. The copy suffix follows the finished template name, and the names of
    // an earlier run count as taken just like those of the same run.
    EXPECT_EQ(names, (Strings{"tn_blue copy.bmp", "tn_blue.bmp", "tn_red copy 2.bmp", "tn_red copy.bmp", "tn_red.bmp"}));
    EXPECT_EQ(ReadBytes(thumbs + "/tn_blue.bmp"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(LoadedPixels(thumbs + "/tn_blue copy.bmp"), blue);
    EXPECT_EQ(LoadedPixels(thumbs + "/tn_red copy 2.bmp"), red);
}

TEST_F(BatchCommandTest, OutputFolderThatCannotBeMadeIsAUsageError)
{
    // A regular file stands where the parent folder would have to be, so creating file/thumbs
    // fails for any user, root included.
    WriteBytes(work.File("file"), {'x'});
    const CommandResult result = RunBatchCommand(work.Path(), {"-o", "file/thumbs", "in/red.bmp"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.errors.find("cannot create output folder 'file/thumbs'"), std::string::npos) << result.errors;
}

// Root may write anywhere, so the run gives up root first.
TEST_F(BatchCommandTest, AnOutputFolderThatCannotBeWrittenIsOneErrorBeforeAnyFile)
{
    // The run may continue as another user, who must be able to pass through the temporary folder
    // and in/ to reach the sources. Then the lack of write permission on out/ is the only obstacle
    // left.
    std::filesystem::permissions(work.Path(), std::filesystem::perms(0755));
    std::filesystem::permissions(work.Path() / "in", std::filesystem::perms(0755));
    std::filesystem::permissions(work.Path() / "out", std::filesystem::perms(0555));
    Strings arguments{"--format", "bmp", "-o", "out", "in/red.bmp", "in/blue.bmp"};
    std::string program = PLAVENOR_BATCH_PROGRAM;
    if (geteuid() == 0) {
        // setpriv takes its own options, then the program, then that program's arguments, so these
        // go in front of the list. `program` must be inserted before it is overwritten on the next
        // line.
        arguments.insert(arguments.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
        program = "/usr/bin/setpriv";
    }
    const CommandResult result = RunCommand(program, work.Path(), arguments);
    std::filesystem::permissions(work.Path() / "out", std::filesystem::perms(0755));
    EXPECT_EQ(result.exitCode, 2);
    // Two sources but a single line and status 2: the folder is tested once, before the first
    // file, and not found out anew for each source.
    EXPECT_EQ(result.errors, "plavenor-batch: cannot write to output folder 'out': Permission denied\n");
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(OutList().empty());
}

// A small file system of its own (in a mount namespace of the run's own, so
// nothing outside sees it) fills after the first output.
TEST_F(BatchCommandTest, AFullDiskStopsTheRunWithOneLineForTheFilesLeft)
{
    Strings sources;
    for (int i = 0; i < 5; ++i) {
        sources.push_back("in/s" + std::to_string(i) + ".bmp");
        // A picture takes 120 * 120 * 3 = 43200 bytes plus the header. The 64k file system below
        // holds 65536 bytes, so one output fits and the second does not.
        ASSERT_TRUE(WriteBmpFile(work.File(sources.back()), RandomImage(120, 120, 3, 40 + i)));
    }
    // The shell mounts the small file system on out/ and then replaces itself with the program, so
    // the status seen is the program's own. "sh" fills $0, and what follows it becomes "$@".
    // Status 77 marks a mount that failed. One job makes it certain which file is written and
    // which one fails.
    Strings arguments{"--mount", "/bin/sh", "-c", "mount -t tmpfs -o size=64k tmpfs out || exit 77; exec \"$@\"",
                      "sh", PLAVENOR_BATCH_PROGRAM, "--jobs", "1", "--format", "bmp", "--keep-size", "-o", "out"};
    arguments.insert(arguments.end(), sources.begin(), sources.end());
    const CommandResult result = RunCommand("/usr/bin/unshare", work.Path(), arguments);
    // Making a mount namespace needs rights that the machine may not grant; the test is then
    // skipped, not failed.
    if (result.exitCode == 77 || result.errors.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << result.errors;
    EXPECT_EQ(result.exitCode, 1) << result.errors;
    EXPECT_NE(result.output.find("Converted 1 of 5 files into " + (work.Path() / "out").string() +
                                 "; the disk is full\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.errors.find("plavenor-batch: in/s1.bmp: output 'out/s1.bmp': "), std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("plavenor-batch: the disk is full: 3 files not started\n"), std::string::npos)
        << result.errors;
    // Of the five files s0 is written, s1 gets its own line and the three others share one, which
    // makes two lines.
    EXPECT_EQ(CountLines(result.errors), 2u) << result.errors;
}

// libjpeg finishes a file cut short with warnings: written, one line, exit 0.
TEST_F(BatchCommandTest, ACutShortJpegIsWrittenWithOneWarningLine)
{
    const CImage image = RandomImage(64, 64, 3, 7);
    ASSERT_TRUE(SaveJPEG(work.File("in/whole.jpg"), 64, 64, 24, image.GetData(), 90));
    Bytes cut = ReadBytes(work.File("in/whole.jpg"));
    // Half of the file still has its headers and part of the picture, so the decoder can finish
    // it. The 20-byte cuts in MixedFolderTest are too short for that and count as failures.
    cut.resize(cut.size() / 2);
    WriteBytes(work.File("in/cut.jpg"), cut);
    const CommandResult result = RunBatchCommand(work.Path(), {"-q", "-o", "out", "in/cut.jpg", "in/whole.jpg"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // rfind() with position 0 can match only at the very start, so the message must begin with
    // this text; what follows it is left open. The whole file in the same run must not add a line.
    EXPECT_EQ(result.errors.rfind("plavenor-batch: in/cut.jpg: warning: Premature end of JPEG file", 0), 0u)
        << result.errors;
    EXPECT_EQ(CountLines(result.errors), 1u) << result.errors;
    EXPECT_EQ(OutList(), (Strings{"cut.jpg", "whole.jpg"}));
}

// Names a shell or a line-based list would get wrong.
class FileListTest : public BatchCommandTest {
protected:
    void SetUp() override
    {
        // The base makes in/, which has to exist before the odd files can be written into it.
        BatchCommandTest::SetUp();
        for (std::size_t i = 0; i < std::size(kOddNames); ++i)
            pixels.push_back(WriteSampleBmp(work.File(std::string("in/") + kOddNames[i] + ".bmp"), 20 + i));
    }
    static constexpr const char* kOddNames[] = {" lead space", "-dash", "new\nline", "tab\tand 'quote'"};
    // pixels[i] belongs to the file named by kOddNames[i]; the list test relies on the two having
    // the same order.
    std::vector<Bytes> pixels;
};

TEST_F(FileListTest, NulSeparatedListFromStandardInput)
{
    std::string list;
    // The NUL is added as a character, because the string literal "\0" would add nothing. It ends
    // each entry, the last one included.
    for (const char* name : kOddNames)
        list += std::string("in/") + name + ".bmp" + '\0';
    WriteBytes(work.File("list"), Bytes(list.begin(), list.end()));
    const CommandResult result = RunBatchCommand(
        work.Path(), {"-q", "--format", "bmp", "--keep-size", "-0", "--files-from", "-", "-o", "out"}, work.File("list"));
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    for (std::size_t i = 0; i < std::size(kOddNames); ++i)
        EXPECT_EQ(LoadedPixels(Out(std::string(kOddNames[i]) + ".bmp")), pixels[i]) << kOddNames[i];
    // Four names must give four outputs; a list split at the newline inside a name would not.
    EXPECT_EQ(OutList().size(), std::size(kOddNames));
}

TEST_F(FileListTest, LineListFromAFileAfterTheArguments)
{
    // The empty line is skipped, the last line counts although it has no line end, and the space
    // after "in/" belongs to the name. With the argument in/red.bmp that makes three sources.
    const std::string list = "in/-dash.bmp\n\nin/ lead space.bmp";
    WriteBytes(work.File("list.txt"), Bytes(list.begin(), list.end()));
    const CommandResult result = RunBatchCommand(
        work.Path(), {"--format", "bmp", "--keep-size", "--jobs", "1", "--files-from=list.txt", "-o", "out", "in/red.bmp"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_NE(result.output.find("Converted 3 of 3 files"), std::string::npos) << result.output;
    EXPECT_EQ(OutList(), (Strings{" lead space.bmp", "-dash.bmp", "red.bmp"}));

    const CommandResult missing = RunBatchCommand(work.Path(), {"--files-from", "nowhere.txt"});
    // A list that cannot be read refuses the run with 2, unlike a missing source file, which gives
    // 1.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.errors.find("cannot read the list 'nowhere.txt'"), std::string::npos) << missing.errors;
}

// The README's recipe for many machines, with this machine as every host:
// GNU parallel hands batches of paths to several plavenor-batch processes
// that all write into one folder. Sources share names across folders, so
// the writers race for the same names.
TEST_F(BatchCommandTest, ParallelRecipeGivesOneOutputPerSourceAndReplacesNothing)
{
    // Which writer gets which name depends on the race, so the contents are compared without their
    // names. A multiset also notices a picture that was written twice or lost.
    std::multiset<Bytes> expected;
    for (int folder = 0; folder < 8; ++folder) {
        const std::string dir = "photos/d" + std::to_string(folder);
        std::filesystem::create_directories(work.Path() / dir);
        // The seeds run without a repeat from 100 for d0/a to 100 + 7 * 3 + 2 = 123 for d7/c,
        // which gives 24 different pictures.
        for (const char* name : {"a", "b", "c"})
            expected.insert(WriteSampleBmp(work.File(dir + "/" + name + ".bmp"), 100 + folder * 3 + (name[0] - 'a')));
    }
    WriteBytes(Out("a.bmp"), {'o', 'l', 'd'});

    // Batches of 3 turn the 24 paths into 8 runs, up to 4 of them at a time. NUL separators keep
    // odd paths whole, and the "--" at the end keeps the appended paths from being read as
    // options.
    const std::string recipe = std::string("find photos -type f -print0 | parallel --will-cite -0 -N 3 -j 4 -S : ") +
                               "'" + PLAVENOR_BATCH_PROGRAM + "' -q --format bmp --keep-size -o out --";
    const CommandResult result = RunCommand("/bin/sh", work.Path(), {"-c", recipe});
    ASSERT_EQ(result.exitCode, 0) << result.errors;

    const Strings names = OutList();
    // One output for each of the 24 sources, plus the old a.bmp, which must keep its contents.
    EXPECT_EQ(names.size(), expected.size() + 1);
    EXPECT_EQ(ReadBytes(Out("a.bmp")), (Bytes{'o', 'l', 'd'}));
    std::multiset<Bytes> written;
    for (const std::string& name : names) {
        EXPECT_FALSE(name.starts_with('.')) << "left behind: " << name;
        if (name != "a.bmp")
            written.insert(LoadedPixels(Out(name)));
    }
    // Compared with == inside EXPECT_TRUE, so a failure does not print the bytes of all the
    // pictures.
    EXPECT_TRUE(written == expected);
}

} // namespace
