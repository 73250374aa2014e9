/*
 * Runs small Lua scripts through whole conversions of a 2 x 1 bitmap and compares the pixels,
 * messages, file names and progress values that come out. The fixture writes source.bmp into a
 * temporary working directory, a test adds scripts beside it, and Convert hands both to a job that
 * leaves the size alone, so a changed byte can only come from a script. Some state outlasts a
 * conversion: Lua globals belong to the job, while the curve table and the progress signal are
 * shared by the whole process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formats/Bmp.h"
#include "job/Resize.h"
#include "job/Signal.h"
#include "script/CurveTable.h"
#include "script/ScriptContext.h"
#include "support/ScriptTestSupport.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

// 2 x 1 RGB: the left pixel 10, 20, 30 and the right one 40, 50, 60.
const Bytes kSourcePixels{10, 20, 30, 40, 50, 60};

// The first four switches are the sizing modes. With all of them off the 100 x 75 box has no
// effect and the picture stays 2 x 1, which lets the tests compare exact bytes.
std::unique_ptr<CResize> KeepSizeJob(const Names& scripts)
{
    auto job = std::make_unique<CResize>(false, false, false, false, false, 100, 75, 75, false);
    job->SetScripts(scripts);
    return job;
}

// A file that cannot be loaded gives an empty vector, so a comparison with expected pixels fails
// and at(0) throws instead of reading past the end.
Bytes LoadPixels(const std::string& path)
{
    LoadedImage image = LoadBMP(path);
    if (!image)
        return {};
    // The count is in bytes: 2 x 1 pixels of 24 bits make 2 * 1 * 24 / 8 = 6.
    return Bytes(image.pixels.get(), image.pixels.get() + image.width * image.height * image.bitsPerPixel / 8);
}

class ScriptStageTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SaveBMP("source.bmp", 2, 1, 24, kSourcePixels.data())); }

    // Converts source.bmp to `outputName` with the job, after removing what an
    // earlier conversion left under that name (nothing is ever replaced).
    ConversionOutcome Convert(CResize& job, const std::string& outputName = "out.bmp")
    {
        std::filesystem::remove(outputName);
        return job.Process("source.bmp", outputName);
    }

    // The directory has to be declared before cwd, whose initializer uses its path. Destruction
    // runs the other way round, so cwd goes first.
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd{directory.Path()};
};

TEST_F(ScriptStageTest, ScriptsRunInListOrderEachOnTheLastOnesResult)
{
    WriteScript(directory, "double.lua", "local r, g, b = GetPixel(0, 0) SetPixel(0, 0, r * 2)");
    WriteScript(directory, "increment.lua", "local r, g, b = GetPixel(0, 0) SetPixel(0, 0, r + 1)");
    // The left red value starts at 10, and each order gives its own result: 10 * 2 + 1 = 21, (10 +
    // 1) * 2 = 22 and 10 * 2 * 2 = 40. Without scripts it stays 10.
    const std::vector<std::pair<Names, std::uint8_t>> cases{
        {{"double.lua", "increment.lua"}, 21},
        {{"increment.lua", "double.lua"}, 22},
        {{"double.lua", "double.lua"}, 40},
        {{}, 10},
    };
    for (const auto& [scripts, red] : cases) {
        auto job = KeepSizeJob(scripts);
        const ConversionOutcome outcome = Convert(*job);
        EXPECT_EQ(outcome.writtenFiles, Names{"out.bmp"});
        EXPECT_TRUE(outcome.messages.empty());
        EXPECT_EQ(LoadPixels("out.bmp"), (Bytes{red, 20, 30, 40, 50, 60})) << testing::PrintToString(scripts);
    }
}

TEST_F(ScriptStageTest, GlobalsLastThroughTheJobAndStartAgainWithTheNext)
{
    // The global is nil on the first run, so runs becomes 0 + 1. Later conversions of the same job
    // find the old value and count on to 2 and 3.
    WriteScript(directory, "count.lua", "runs = (runs or 0) + 1\nSetPixel(0, 0, runs)\n");
    auto first = KeepSizeJob({"count.lua"});
    for (std::uint8_t expected : {1, 2, 3}) {
        ASSERT_TRUE(Convert(*first).Produced());
        EXPECT_EQ(LoadPixels("out.bmp").at(0), expected);
    }
    // The first job is still alive here, so a result of 1 shows that the two jobs do not share
    // their globals.
    auto second = KeepSizeJob({"count.lua"});
    ASSERT_TRUE(Convert(*second).Produced());
    EXPECT_EQ(LoadPixels("out.bmp").at(0), 1);
}

TEST_F(ScriptStageTest, FailingScriptsAreSkippedWithTheirMessage)
{
    // A folder stands where a script file is expected, so that the "tools" case below meets a name
    // that exists but cannot be read as a script.
    std::filesystem::create_directories(directory.Path() / "scripts" / "tools");
    WriteScript(directory, "red.lua", "SetPixel(0, 0, 11)");
    WriteScript(directory, "green.lua", "local r = GetPixel(0, 0) SetPixel(0, 0, r, 22)");
    // The error is on the second line, but Lua compiles a whole chunk before it runs any of it.
    // The valid first line therefore has no effect and 99 never shows up in the pixels.
    WriteScript(directory, "syntax.lua", "SetPixel(0, 0, 99)\nSetPixel(0, 0,, 1)\n");
    // This one compiles and fails while running: the 33 set before the error stays in the picture,
    // and the 44 after it is not reached.
    WriteScript(directory, "late.lua", "SetPixel(0, 0, 33)\nerror('boom')\nSetPixel(0, 0, 44)\n");
    // Level 0 tells Lua's error to add no position, so the expected message has the script's path
    // but no line number.
    WriteScript(directory, "plain.lua", "SetPixel(1, 0, 7) error('no position', 0)");
    WriteScript(directory, "table.lua", "error({})");
    WriteScript(directory, "empty.lua", "");

    struct Case {
        Names scripts;
        Bytes expectedPixels;
        Names expectedMessages;
    };
    const std::vector<Case> cases{
        {{"red.lua", "syntax.lua", "green.lua"}, {11, 22, 30, 40, 50, 60}, {"scripts/syntax.lua:2:"}},
        {{"late.lua"}, {33, 20, 30, 40, 50, 60}, {"scripts/late.lua:2: boom"}},
        {{"plain.lua", "red.lua"}, {11, 20, 30, 7, 50, 60}, {"scripts/plain.lua: no position"}},
        {{"table.lua"}, kSourcePixels, {"scripts/table.lua: (error object is a table value)"}},
        {{"empty.lua"}, kSourcePixels, {}},
        {{"missing.lua", "red.lua"}, {11, 20, 30, 40, 50, 60}, {"cannot read scripts/missing.lua"}},
        {{"tools"}, kSourcePixels, {"cannot read scripts/tools"}},
        {{"late.lua", "syntax.lua"}, {33, 20, 30, 40, 50, 60}, {"scripts/late.lua:2:", "scripts/syntax.lua:2:"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.scripts));
        auto job = KeepSizeJob(test.scripts);
        const ConversionOutcome outcome = Convert(*job);
        EXPECT_EQ(outcome.writtenFiles, Names{"out.bmp"});
        EXPECT_EQ(LoadPixels("out.bmp"), test.expectedPixels);
        ASSERT_EQ(outcome.messages.size(), test.expectedMessages.size());
        // Only the start is compared, which leaves the wording that Lua adds after the position
        // free to differ.
        for (std::size_t i = 0; i < test.expectedMessages.size(); ++i)
            EXPECT_TRUE(outcome.messages[i].starts_with(test.expectedMessages[i])) << outcome.messages[i];
        // Nothing the runs left behind stays on the Lua stack.
        EXPECT_EQ(job->GetStackTop(), 0);
        // The script context is global and outlives the job, so it must let go of the image and of
        // the snapshot's pixels once the conversion ends, even after a failed script.
        EXPECT_EQ(scriptContext.currentImage, nullptr);
        EXPECT_EQ(scriptContext.snapshotImage.GetData(), nullptr);
    }
}

TEST_F(ScriptStageTest, ScriptFunctionsAreRegisteredAgainForEveryFile)
{
    // Globals last from file to file, so after the first run SetPixel would still be nil. The
    // second pass succeeds only if the functions are put back before the script starts.
    WriteScript(directory, "vandal.lua", "SetPixel(0, 0, 200)\nSetPixel = nil\nGetPixel = 5\n");
    auto job = KeepSizeJob({"vandal.lua"});
    for (int file = 0; file < 2; ++file) {
        const ConversionOutcome outcome = Convert(*job);
        // The streamed part is evaluated only when the check fails, which means there is at least
        // one message and front() is valid.
        EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
        EXPECT_EQ(LoadPixels("out.bmp").at(0), 200);
    }
}

TEST_F(ScriptStageTest, SavedFilesReplaceTheNormalOutput)
{
    // Save writes the picture and then returns it to the snapshot. The first file thus has the 1,
    // the second equals the source, and the third has only the 2 set after the second Save.
    WriteScript(directory, "three.lua", "SetPixel(0, 0, 1) Save() Save() SetPixel(1, 0, 2) Save()");
    auto job = KeepSizeJob({"three.lua"});
    const ConversionOutcome outcome = Convert(*job, "photo.bmp");
    const Names expected{"0001 - photo.bmp", "0002 - photo.bmp", "0003 - photo.bmp"};
    EXPECT_EQ(outcome.writtenFiles, expected);
    EXPECT_TRUE(outcome.Produced());
    EXPECT_FALSE(std::filesystem::exists("photo.bmp"));
    EXPECT_EQ(LoadPixels(expected[0]), (Bytes{1, 20, 30, 40, 50, 60}));
    EXPECT_EQ(LoadPixels(expected[1]), kSourcePixels);
    EXPECT_EQ(LoadPixels(expected[2]), (Bytes{10, 20, 30, 2, 50, 60}));
}

TEST_F(ScriptStageTest, NumberingRunsAcrossTheScriptsOfAFileAndRestartsPerFile)
{
    WriteScript(directory, "mark.lua", "SetPixel(0, 0, 10)");
    WriteScript(directory, "save.lua", "SetPixel(1, 0, 20) Save()");
    // Two of the three scripts save, so a file gets the numbers 1 and 2. A counter kept per script
    // would give 0001 twice, and one kept per job would start b.bmp at 0003.
    auto job = KeepSizeJob({"mark.lua", "save.lua", "save.lua"});
    EXPECT_EQ(Convert(*job, "a.bmp").writtenFiles, (Names{"0001 - a.bmp", "0002 - a.bmp"}));
    EXPECT_EQ(Convert(*job, "b.bmp").writtenFiles, (Names{"0001 - b.bmp", "0002 - b.bmp"}));
    // Save goes back to the saving script's snapshot, which holds the earlier
    // script's change but not its own.
    EXPECT_EQ(LoadPixels("0002 - a.bmp"), (Bytes{10, 20, 30, 20, 50, 60}));
}

TEST_F(ScriptStageTest, SavesThatWriteNothingStillReplaceTheNormalOutput)
{
    // The numbered name points into a folder that does not exist.
    WriteScript(directory, "save.lua", "Save()");
    auto job = KeepSizeJob({"save.lua"});
    // Convert's remove call merely reports false for a path that does not exist, so the absent
    // folder causes no trouble before the job runs.
    const ConversionOutcome outcome = Convert(*job, "missing/photo.bmp");
    EXPECT_FALSE(outcome.Produced());
    EXPECT_FALSE(outcome.failureReason.empty());
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_NE(outcome.messages[0].find("missing/0001 - photo.bmp"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

// A slot's free function is a plain pointer and cannot capture anything, so the recorded values
// have to live at namespace level.
std::vector<unsigned> positions;

void RecordPosition(unsigned position) { positions.push_back(position); }

TEST_F(ScriptStageTest, EachScriptsProgressFillsItsShareOfTheFile)
{
    WriteScript(directory, "steps.lua", "SetProgress(0) SetProgress(50) SetProgress(100)");
    // The slot has no object, so calls go to the free function. Being local, it drops its
    // connection to the global progress signal when the test ends, and later tests do not reach
    // it.
    CSlot<Empty, unsigned> slot;
    slot.SetFunction(RecordPosition);
    progressSignal.Connect(&slot);
    // The first 100 is the reader's: the source's rows are all read.
    const std::vector<std::pair<Names, std::vector<unsigned>>> cases{
        {{"steps.lua"}, {100, 0, 50, 100}},
        {{"steps.lua", "steps.lua"}, {100, 0, 25, 50, 50, 75, 100}},
        {{"steps.lua", "steps.lua", "steps.lua"}, {100, 0, 16, 33, 33, 49, 66, 66, 82, 99}},
    };
    // A script's share is a whole number of percent. With three scripts it is 100 / 3 = 33, so
    // they start at 0, 33 and 66, halfway adds 16, and the last one ends at 99 rather than 100.
    for (const auto& [scripts, expected] : cases) {
        positions.clear();
        auto job = KeepSizeJob(scripts);
        Convert(*job);
        EXPECT_EQ(positions, expected) << scripts.size() << " scripts";
    }
}

TEST_F(ScriptStageTest, CurveTableOutlivesFilesAndJobs)
{
    WriteScript(directory, "set.lua", "SetCurve(0, 40, 0, 40, 0, 0, 0, 40, 0, 0, 0, 40)");
    WriteScript(directory, "read.lua", "SetPixel(0, 0, GetCurve(100))");
    // One job sets the curve and another reads it. The source's red is 10 and the second job sets
    // no curve, so the 40 read at the end can only come from the first.
    auto setter = KeepSizeJob({"set.lua"});
    ASSERT_TRUE(Convert(*setter).Produced());
    auto reader = KeepSizeJob({"read.lua"});
    ASSERT_TRUE(Convert(*reader).Produced());
    EXPECT_EQ(LoadPixels("out.bmp").at(0), 40);
}

} // namespace
