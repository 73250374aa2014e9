/*
 * Runs the batch converter as a child process and checks its outputs when two runs share one
 * folder and when a signal arrives mid-batch. The fixture makes in/ and out/ in a temporary
 * directory, writes BMP sources with random pixels and records which pixels belong to which
 * source. The tests start the command in out/, wait for it to end, and recognise converted files
 * by their decoded pixels, as names may change on a collision. WriteSources has to run before any
 * such lookup, because it fills the map that the lookup uses.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/NoReplaceCommit.h"
#include "support/CommandRunner.h"
#include "support/ImageFixtures.h"
#include "support/ScriptTestSupport.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

class BatchConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(work.Path() / "in");
        std::filesystem::create_directory(work.Path() / "out");
    }
    // `count` BMP sources s0.bmp... with pixels of their own; their paths
    // as the command in out/ sees them.
    Strings WriteSources(std::size_t count, std::uint32_t width, std::uint32_t height)
    {
        Strings paths;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = "s" + std::to_string(i) + ".bmp";
            const CImage image = RandomImage(width, height, 3, static_cast<std::uint32_t>(i + 1));
            EXPECT_TRUE(WriteBmpFile(work.File("in/" + name), image));
            // The seed i + 1 differs for each source, so the pixels can serve as its identity. Two
            // equal images would share one key and the later index would overwrite the earlier.
            sourcePixels[ImageBytes(image)] = i;
            paths.push_back("../in/" + name);
        }
        return paths;
    }
    // Hidden names are not filtered out here, because the tests search this list for temporaries
    // left behind.
    Strings OutList() const { return SortedEntryNames(work.Path() / "out"); }
    std::string Out(const std::string& name) const { return (work.Path() / "out" / name).string(); }
    RunningCommand Start(const Strings& arguments) const
    {
        return RunningCommand(PLAVENOR_BATCH_PROGRAM, work.Path() / "out", arguments);
    }

    TemporaryDirectory work;
    // Decoded pixels of a source, mapped to its index in the list that WriteSources returned.
    std::map<Bytes, std::size_t> sourcePixels;
};

// A leading dot is how these tests tell an unfinished temporary from an output.
bool IsHidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

TEST_F(BatchConcurrencyTest, TwoCommandsInOneFolderKeepEveryFileAndEveryName)
{
    // BMP at the kept size leaves the pixels as they were, so an output can be matched exactly
    // against sourcePixels.
    Strings arguments{"--quiet", "--format", "bmp", "--keep-size"};
    const Strings sources = WriteSources(30, 40, 30);
    arguments.insert(arguments.end(), sources.begin(), sources.end());
    // Files that were there before: names the outputs want.
    const std::map<std::string, Bytes> existing{{"s0.bmp", {'o', 'n', 'e'}}, {"s7 copy.bmp", {'t', 'w', 'o'}}};
    for (const auto& [name, bytes] : existing)
        WriteBytes(Out(name), bytes);

    // One at a time and several at once: both ways of putting files in place.
    Strings oneJob = arguments;
    oneJob.insert(oneJob.begin(), {"--jobs", "1"});
    RunningCommand first = Start(oneJob);
    // Started before the first is waited for, so that the two runs overlap and compete for the
    // same names.
    RunningCommand second = Start(arguments);
    const CommandResult firstResult = first.Wait();
    const CommandResult secondResult = second.Wait();
    EXPECT_EQ(firstResult.exitCode, 0) << firstResult.errors;
    EXPECT_EQ(secondResult.exitCode, 0) << secondResult.errors;

    const Strings names = OutList();
    // 30 sources converted by 2 commands make 60 files, and the 2 earlier ones bring the total to
    // 62. A smaller number means that one file replaced another.
    EXPECT_EQ(names.size(), 60 + existing.size());
    std::vector<int> outputsPerSource(sources.size(), 0);
    for (const std::string& name : names) {
        EXPECT_FALSE(IsHidden(name)) << "temporary left: " << name;
        if (existing.count(name)) {
            EXPECT_EQ(ReadBytes(Out(name)), existing.at(name)) << name << " was replaced";
            continue;
        }
        const auto found = sourcePixels.find(ImageBytes(ReadBmpFile(Out(name))));
        // Has to be an ASSERT, since the iterator is dereferenced on the next line.
        ASSERT_NE(found, sourcePixels.end()) << name << " is no source's picture";
        ++outputsPerSource[found->second];
        // A name taken by the other command meanwhile moves the file to the
        // plain name's next number, never to a copy of a copy.
        const std::string plain = "s" + std::to_string(found->second) + ".bmp";
        bool followsRule = false;
        // With 62 names in the folder, a search for the first free name cannot need a number above
        // 62, so the loop covers every legitimate result.
        for (std::uint64_t number = 0; number <= names.size() && !followsRule; ++number)
            followsRule = name == CollisionCandidate(plain, number);
        EXPECT_TRUE(followsRule) << name << " breaks the collision rule for " << plain;
    }
    // The total alone would not notice one source written three times and another once.
    for (std::size_t i = 0; i < sources.size(); ++i)
        EXPECT_EQ(outputsPerSource[i], 2) << sources[i];
}

struct InterruptCase {
    const char* label;
    int signalNumber;
    // Sends the signal a second time straight after the first. The summary and the manifest are
    // then not checked.
    bool twice;
};

void PrintTo(const InterruptCase& testCase, std::ostream* out) { *out << testCase.label; }

class BatchInterruptTest : public BatchConcurrencyTest, public ::testing::WithParamInterface<InterruptCase> {};

// A script that takes its time makes each file last long enough to be
// interrupted in the middle of the batch.
TEST_P(BatchInterruptTest, StopsKeepingWhatWasPutInPlaceAndLeavesNoTemporary)
{
    const InterruptCase& testCase = GetParam();
    std::filesystem::create_directories(work.Path() / "out");
    TemporaryDirectory scripts;
    // os.clock counts processor time, so the script has to spin; sleeping would not bring the loop
    // to its end.
    WriteScript(scripts, "slow.lua", "local t = os.clock() while os.clock() - t < 0.15 do end\n");
    // The command runs in out/ and is given the bare name slow.lua, so the scripts folder is moved
    // there. A rename needs both temporary directories on one file system.
    std::filesystem::rename(scripts.Path() / "scripts", work.Path() / "out" / "scripts");
    // Kept outside out/ so that the manifest is not counted as an output.
    const std::string manifestPath = work.File("run.json");
    Strings arguments{"--format", "bmp", "--keep-size", "--script", "slow.lua", "--manifest", manifestPath};
    const Strings sources = WriteSources(20, 40, 30);
    arguments.insert(arguments.end(), sources.begin(), sources.end());

    RunningCommand command = Start(arguments);
    // Wait for the first output, then interrupt.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Reads the folder afresh on each call. remove_if keeps the order, so the result stays sorted
    // for the comparison with the manifest.
    auto outputs = [&] {
        Strings names = OutList();
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const std::string& name) { return IsHidden(name) || name == "scripts"; }),
                    names.end());
        return names;
    };
    // The deadline turns a batch that writes nothing into a failed test instead of an endless
    // wait.
    while (outputs().empty() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(outputs().empty()) << "the batch never wrote a file";
    kill(command.Pid(), testCase.signalNumber);
    if (testCase.twice)
        kill(command.Pid(), testCase.signalNumber);
    const CommandResult result = command.Wait();

    // Follows the shell convention for a signal: SIGINT is 2 and gives 130, SIGTERM is 15 and
    // gives 143, SIGHUP is 1 and gives 129.
    EXPECT_EQ(result.exitCode, 128 + testCase.signalNumber) << result.errors;
    // Listed only after the command has ended, so the set no longer changes.
    const Strings written = outputs();
    // If all 20 files were there, the signal would have come too late to test anything.
    EXPECT_LT(written.size(), sources.size()) << "the batch ran to its end";
    for (const std::string& name : OutList())
        EXPECT_FALSE(IsHidden(name)) << "temporary left: " << name;
    for (const std::string& name : written)
        EXPECT_NE(sourcePixels.find(ImageBytes(ReadBmpFile(Out(name)))), sourcePixels.end()) << name << " is not whole";
    if (!testCase.twice) {
        // The 20 repeats the count passed to WriteSources, so the two have to change together.
        // With 3 files written the text is "Converted 3 of 20 files into ".
        const std::string summary = "Converted " + std::to_string(written.size()) + " of 20 files into ";
        EXPECT_NE(result.output.find(summary), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("; interrupted\n"), std::string::npos) << result.output;
        EXPECT_EQ(result.errors, "") << "an interrupted file is no failure of its own";
        // The manifest lists exactly what was put in place.
        const nlohmann::json manifest = nlohmann::json::parse(ReadBytes(manifestPath));
        Strings listed;
        for (const nlohmann::json& source : manifest.at("sources"))
            for (const nlohmann::json& output : source.at("outputs"))
                listed.push_back(std::filesystem::path(output.at("path").get<std::string>()).filename().string());
        // The manifest groups outputs by source, while the folder list is sorted by name: s10.bmp
        // comes before s2.bmp there.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, written);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchInterruptTest,
                         ::testing::Values(InterruptCase{"interrupt", SIGINT, false},
                                           InterruptCase{"terminate", SIGTERM, false},
                                           InterruptCase{"hangUp", SIGHUP, false},
                                           InterruptCase{"secondInterruptEndsAtOnce", SIGINT, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

} // namespace
