/*
 * Runs ConvertFiles over generated BMP files in temporary folders and makes something go wrong
 * along the way: an output name is taken, space runs out, a source or the output folder vanishes,
 * writing is interrupted or permission is missing. An observer collects the reports and can cause
 * trouble between files; the tests then compare those reports with what is really in the output
 * folder. That folder is also the working directory, so bare file names in the tests refer to it.
 * Hooks and limits for writing outlast a test body and must be reset. Cases that cannot be undone,
 * or that need a user other than root, run in a child process.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/BatchDriver.h"
#include "app/OutputPath.h"
#include "formats/AtomicFileWriter.h"
#include "formats/NoReplaceCommit.h"
#include "formats/WriteInterruption.h"
#include "support/ImageFixtures.h"
#include "support/ScriptTestSupport.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// Keeps the reports, and lets a test act between files.
class FaultObserver : public BatchObserver {
public:
    // The report is stored before the callback runs, so a callback already finds its own file in
    // `reports`. There is no lock here: calls to the observer must not overlap, even with two
    // jobs.
    void FileFinished(const BatchFileReport& report) override
    {
        reports.push_back(report);
        if (afterFile)
            afterFile(report.index);
    }
    std::vector<BatchFileReport> reports;
    std::function<void(std::size_t)> afterFile;
};

BatchSettings KeepingSize(ImageFormatId format, unsigned jobs = 1)
{
    BatchSettings settings;
    settings.outputFormat = format;
    settings.autoFit = false;
    settings.jobs = jobs;
    return settings;
}

// The test for an empty name comes first because name[0] is only looked at when there is a
// character.
bool IsHidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

class BatchFaultTest : public ::testing::Test {
protected:
    // `count` BMP sources of `width` x 48 pixels, s0.bmp...
    Strings WriteSources(std::size_t count, std::uint32_t width = 64)
    {
        Strings paths;
        for (std::size_t i = 0; i < count; ++i) {
            // The number passed last to RandomImage differs for each file (s0 gets 1, s1 gets 2),
            // so a test can tell whose picture ended up in an output. EXPECT is used because
            // ASSERT cannot return from a function that has a result.
            paths.push_back(sources.File("s" + std::to_string(i) + ".bmp"));
            EXPECT_TRUE(WriteBmpFile(paths.back(), RandomImage(width, 48, 3, static_cast<std::uint32_t>(i + 1))));
        }
        return paths;
    }
    void ExpectNoTemporaryLeft() const
    {
        // A test may have removed the folder itself; then there is nothing to list and nothing can
        // be left.
        if (!std::filesystem::exists(output.Path()))
            return;
        for (const std::string& name : output.List())
            EXPECT_FALSE(IsHidden(name)) << "temporary left: " << name;
    }

    TemporaryDirectory sources;
    TemporaryDirectory output;
    // Must stay declared after `output`: it is built from that path, and being destroyed first it
    // stops using the folder before the folder object goes.
    ScopedWorkingDirectory cwd{output.Path()};
};

// Another program creates a name after the driver or Save chose it and just
// before the file is put in place: its file stays, and ours takes the next
// candidate of the plain name ("s1 copy 2.bmp" after "s1 copy.bmp").
std::string nameToTake;
// The hook is a plain function and cannot capture anything, so its target comes through
// nameToTake, which has to be set before the job starts. Once the file exists the condition is
// false, so a repeated candidate does not write it again.
void TakeNameInTheGap(const std::string& candidate)
{
    if (candidate == nameToTake && !std::filesystem::exists(candidate))
        WriteBytes(candidate, {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'});
}

// `takenInTheGap` must be a candidate the job really reaches, that is, the first one not in
// `existing`; otherwise the hook never fires. `expected` is the candidate right after it.
struct CommitRaceCase {
    const char* label;
    unsigned jobs;
    bool scriptSaves;  // a script saves the image once instead of the normal output
    Strings existing;  // in the output folder before the job
    const char* takenInTheGap;
    const char* expected;
};

// GoogleTest finds this by argument type and prints the label in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const CommitRaceCase& testCase, std::ostream* out) { *out << testCase.label; }

class CommitRaceTest : public BatchFaultTest, public ::testing::WithParamInterface<CommitRaceCase> {
protected:
    // The test body resets the hook too, but is left early if the conversion throws; this keeps
    // the hook out of the next test.
    void TearDown() override { SetCommitRaceHookForTesting(nullptr); }
};

TEST_P(CommitRaceTest, ANameTakenMeanwhileIsKeptAndTheOutputTakesThePlainNamesNext)
{
    const CommitRaceCase& testCase = GetParam();
    const Strings files = WriteSources(3);
    // One byte of 9 is neither an image nor the text the hook writes, so an overwritten file is
    // noticed whoever wrote it.
    for (const std::string& name : testCase.existing)
        WriteBytes(name, {9});
    BatchSettings settings = KeepingSize(ImageFormatId::Bmp, testCase.jobs);
    if (testCase.scriptSaves) {
        WriteScript(output, "save.lua", "Save()\n");
        settings.scripts = {"save.lua"};
    }
    nameToTake = testCase.takenInTheGap;
    SetCommitRaceHookForTesting(TakeNameInTheGap);
    FaultObserver observer;
    ConvertFiles(settings, files, observer);
    SetCommitRaceHookForTesting(nullptr);

    ASSERT_EQ(observer.reports.size(), 3u);
    // The whole list is compared, so a second written file fails as well as a wrong name.
    EXPECT_EQ(observer.reports[1].outcome.writtenFiles, Strings{testCase.expected});
    if (!testCase.scriptSaves) {
        EXPECT_EQ(observer.reports[1].outputName, testCase.expected);
    }
    // Comparing the pixels with the second source shows that the renamed file holds its own
    // picture and not that of a neighbour converted at the same time.
    EXPECT_EQ(ImageBytes(ReadBmpFile(testCase.expected)), ImageBytes(ReadBmpFile(files[1])));
    EXPECT_EQ(ReadBytes(testCase.takenInTheGap), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    for (const std::string& name : testCase.existing)
        EXPECT_EQ(ReadBytes(name), Bytes{9}) << name;
    // Nothing lost: every file's output, every existing file and the one
    // taken in the gap, and nothing else.
    Strings expectedList = testCase.existing;
    // For firstCopy this gathers "s1.bmp" from before, then "s0.bmp", "s1 copy 2.bmp" and "s2.bmp"
    // from the reports, then "s1 copy.bmp" from the gap: five names.
    for (const BatchFileReport& report : observer.reports)
        expectedList.insert(expectedList.end(), report.outcome.writtenFiles.begin(),
                            report.outcome.writtenFiles.end());
    expectedList.push_back(testCase.takenInTheGap);
    if (testCase.scriptSaves)
        expectedList.push_back("scripts");
    std::sort(expectedList.begin(), expectedList.end());
    EXPECT_EQ(output.List(), expectedList);
    // The expected list is built from the reports, so a file that reported no output would be
    // absent from both sides above. The fixed count catches that: three outputs and the gap file
    // make 4, and the scripts folder makes 5.
    EXPECT_EQ(expectedList.size(), testCase.existing.size() + (testCase.scriptSaves ? 5u : 4u));
}

const Strings firstTaken{"s1.bmp"};
const Strings twoTaken{"s1.bmp", "s1 copy.bmp"};
const Strings saveTaken{"0001 - s1.bmp"};

// In numberedCopy, "s1.bmp" and "s1 copy.bmp" exist, so "s1 copy 2.bmp" is chosen; the hook takes
// it and the output lands in "s1 copy 3.bmp". Labels become part of the test names, so they must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Gaps, CommitRaceTest,
    ::testing::Values(
        CommitRaceCase{"plainName_jobs1", 1, false, {}, "s1.bmp", "s1 copy.bmp"},
        CommitRaceCase{"plainName_jobs2", 2, false, {}, "s1.bmp", "s1 copy.bmp"},
        CommitRaceCase{"firstCopy_jobs1", 1, false, firstTaken, "s1 copy.bmp", "s1 copy 2.bmp"},
        CommitRaceCase{"firstCopy_jobs2", 2, false, firstTaken, "s1 copy.bmp", "s1 copy 2.bmp"},
        CommitRaceCase{"numberedCopy_jobs1", 1, false, twoTaken, "s1 copy 2.bmp", "s1 copy 3.bmp"},
        CommitRaceCase{"numberedCopy_jobs2", 2, false, twoTaken, "s1 copy 2.bmp", "s1 copy 3.bmp"},
        CommitRaceCase{"savePlainName", 1, true, {}, "0001 - s1.bmp", "0001 - s1 copy.bmp"},
        CommitRaceCase{"saveFirstCopy", 1, true, saveTaken, "0001 - s1 copy.bmp", "0001 - s1 copy 2.bmp"},
        // The output name is "s1 copy.bmp", so the save's plain name is
        // "0001 - s1 copy.bmp" and its copy "0001 - s1 copy copy.bmp".
        CommitRaceCase{"saveOfACopyName", 1, true, firstTaken, "0001 - s1 copy.bmp", "0001 - s1 copy copy.bmp"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

TEST_F(BatchFaultTest, AScriptThatWritesTheOutputNameKeepsItsFile)
{
    // The relative name lands in the output folder, exactly where the PNG of s0 would go. The name
    // is thus taken during the conversion by the job's own script, with no hook needed.
    WriteScript(output, "claim.lua",
                "local f = io.open('s0.png', 'wb') f:write('precious') f:close()\n");
    BatchSettings settings = KeepingSize(ImageFormatId::Png);
    settings.scripts = {"claim.lua"};
    FaultObserver observer;
    ConvertFiles(settings, WriteSources(1), observer);

    ASSERT_EQ(observer.reports.size(), 1u);
    EXPECT_EQ(observer.reports[0].outcome.writtenFiles, Strings{"s0 copy.png"});
    EXPECT_EQ(ReadBytes("s0.png"), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
}

struct DiskFullCase {
    const char* label;
    ImageFormatId format;
    unsigned jobs;
};

void PrintTo(const DiskFullCase& testCase, std::ostream* out) { *out << testCase.label; }

class DiskFullTest : public BatchFaultTest, public ::testing::WithParamInterface<DiskFullCase> {
protected:
    // Lifts the limit even if the conversion throws, so that later tests can write again.
    void TearDown() override { SetWriteSpaceForTesting(-1); }
};

class StopObserver : public FaultObserver {
public:
    // Counted apart from the reports so the test can check that every file that was started also
    // got a report.
    void FileStarted(std::size_t /*index*/, const std::string& /*sourcePath*/) override { ++started; }
    void JobStoppedEarly(BatchStopReason reason, std::size_t filesNotStarted) override
    {
        // Kept as a list so that a second stop message would show up in the count.
        stops.push_back({reason, filesNotStarted});
    }
    std::vector<std::pair<BatchStopReason, std::size_t>> stops;
    std::size_t started = 0;
};

// Room for about one output: the file that meets the full disk fails with
// a reason naming its output, no new file is started after it (with two
// jobs, the one already in flight is still finished), the observer learns
// how many were left, and no half-written file stays.
TEST_P(DiskFullTest, TheJobStartsNoNewFileAndSaysHowManyWereLeft)
{
    constexpr std::size_t kFiles = 6;
    const Strings files = WriteSources(kFiles, 256);
    {
        // A trial conversion measures one output in the format under test. It has its own folder
        // so that no extra file lies in `output`, and the block's end returns to the former
        // working directory before the real job.
        FaultObserver probe;
        TemporaryDirectory scratch;
        ScopedWorkingDirectory inScratch{scratch.Path()};
        ConvertFiles(KeepingSize(GetParam().format), {files[0]}, probe);
        ASSERT_EQ(probe.reports.size(), 1u);
        ASSERT_TRUE(probe.reports[0].outcome.Produced());
        const auto size = std::filesystem::file_size(scratch.Path() / probe.reports[0].outcome.writtenFiles[0]);
        // One and a half outputs: if the trial gave 1000 bytes, 1500 are allowed, so the first
        // file fits and a second of similar size runs out about halfway. The spare half absorbs
        // small size differences between compressed files.
        SetWriteSpaceForTesting(static_cast<std::int64_t>(size + size / 2));
    }
    StopObserver observer;
    const std::size_t processed = ConvertFiles(KeepingSize(GetParam().format, GetParam().jobs), files, observer);
    SetWriteSpaceForTesting(-1);

    ASSERT_EQ(observer.stops.size(), 1u);
    EXPECT_EQ(observer.stops[0].first, BatchStopReason::DiskFull);
    EXPECT_EQ(processed, observer.reports.size());
    EXPECT_EQ(observer.started, observer.reports.size());
    // No file may go missing from the count: with one job, one written and one failed file leave 4
    // of the 6 not started.
    EXPECT_EQ(observer.reports.size() + observer.stops[0].second, kFiles);
    // One file fits, and at most `jobs` more can be under way when space runs out: 2 reports with
    // one job, 3 with two.
    EXPECT_LE(observer.reports.size(), 1 + GetParam().jobs);
    std::size_t diskFull = 0;
    for (const BatchFileReport& report : observer.reports) {
        if (report.outcome.Produced())
            continue;
        const std::string& reason = report.outcome.failureReason;
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for the prefix.
        EXPECT_EQ(reason.rfind("output '" + report.outputName + "': ", 0), 0u) << reason;
        EXPECT_TRUE(reason.find("No space left") != std::string::npos || reason.find("disk space") != std::string::npos)
            << reason;
        diskFull += report.outcome.diskFull;
    }
    EXPECT_GE(diskFull, 1u);
    // With one job the failing file must be the last one reported. With two, the other file in
    // flight may be reported after it, so only the count above applies.
    EXPECT_TRUE(observer.reports.back().outcome.diskFull || GetParam().jobs > 1);
    ExpectNoTemporaryLeft();
}

INSTANTIATE_TEST_SUITE_P(Formats, DiskFullTest,
                         ::testing::Values(DiskFullCase{"bmp", ImageFormatId::Bmp, 1},
                                           DiskFullCase{"png", ImageFormatId::Png, 1},
                                           DiskFullCase{"tga", ImageFormatId::Tga, 1},
                                           DiskFullCase{"jpeg", ImageFormatId::Jpeg, 1},
                                           DiskFullCase{"bmpTwoJobs", ImageFormatId::Bmp, 2},
                                           DiskFullCase{"jpegTwoJobs", ImageFormatId::Jpeg, 2}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

TEST_F(BatchFaultTest, SourcesThatDisappearOrShrinkDuringTheBatch)
{
    const Strings files = WriteSources(4);
    FaultObserver observer;
    // Acts once the first file is reported. The job runs with one worker so that the later sources
    // have not been read by then.
    observer.afterFile = [&](std::size_t index) {
        if (index != 0)
            return;
        std::filesystem::remove(files[1]);
        // Half the file keeps the header but loses pixel rows, so the damage shows only while the
        // pixels are read.
        std::filesystem::resize_file(files[2], std::filesystem::file_size(files[2]) / 2);
    };
    ConvertFiles(KeepingSize(ImageFormatId::Bmp), files, observer);

    ASSERT_EQ(observer.reports.size(), 4u);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_FALSE(observer.reports[i].outcome.Produced()) << files[i];
        EXPECT_NE(observer.reports[i].outcome.failureReason, "") << files[i];
    }
    // s3 shows that the job goes on after two failures, and the exact list shows that neither
    // failed file left anything behind.
    EXPECT_EQ(output.List(), (Strings{"s0.bmp", "s3.bmp"}));
}

TEST_F(BatchFaultTest, AnOutputFolderRemovedDuringTheBatch)
{
    const Strings files = WriteSources(3);
    FaultObserver observer;
    // The folder removed is also the working directory. The process stays in it, but creating a
    // file there by relative name now fails with "No such file".
    observer.afterFile = [&](std::size_t index) {
        if (index == 0)
            std::filesystem::remove_all(output.Path());
    };
    ConvertFiles(KeepingSize(ImageFormatId::Bmp), files, observer);

    ASSERT_EQ(observer.reports.size(), 3u);
    EXPECT_TRUE(observer.reports[0].outcome.Produced());
    for (std::size_t i : {1u, 2u}) {
        EXPECT_FALSE(observer.reports[i].outcome.Produced());
        EXPECT_NE(observer.reports[i].outcome.failureReason.find("No such file"), std::string::npos)
            << observer.reports[i].outcome.failureReason;
    }
}

// Interrupting is for good, so it runs in a child process. With two jobs the
// next files are converted or waiting when the interrupt comes: none of them
// may be put in place or left behind.
TEST_F(BatchFaultTest, AnInterruptedParallelBatchPutsNothingMoreInPlace)
{
    // The fast style forks at the statement itself, so the child goes on with the sources and
    // variables already set up here.
    GTEST_FLAG_SET(death_test_style, "fast");
    const Strings files = WriteSources(8, 512);
    auto convertAndCheck = [&] {
        FaultObserver observer;
        observer.afterFile = [](std::size_t index) {
            if (index == 1)
                InterruptWrites();
        };
        ConvertFiles(KeepingSize(ImageFormatId::Bmp, 2), files, observer);
        // The child's observer is invisible to the parent, so both findings are reduced to the
        // exit code: 0 only if exactly two files were reported and exactly those two are in the
        // folder.
        const bool reportedTwo = observer.reports.size() == 2;
        const bool onlyThoseWritten = output.List() == Strings{"s0.bmp", "s1.bmp"};
        // Leaves without running destructors, since the temporary folders still belong to the
        // parent.
        std::_Exit(reportedTwo && onlyThoseWritten ? 0 : 1);
    };
    EXPECT_EXIT(convertAndCheck(), ::testing::ExitedWithCode(0), "");
}

// Root may write anywhere: `work` then runs in a child process that gives
// up root first. Returns what `work` returned there.
std::string RunAsOrdinaryUser(const std::function<std::string()>& work)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The group has to go first: once the user is no longer root, changing the group would be
        // refused. If either call fails the child exits without an answer, and the caller gets an
        // empty string.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        // Memory is not shared after the fork: whatever `work` changes stays in the child, and
        // only this string travels back through the pipe.
        const std::string answer = work();
        (void)!write(channel[1], answer.data(), answer.size());
        // Like the interrupted batch, the child must not run destructors that would delete the
        // parent's folders.
        _exit(0);
    }
    // The parent's copy of the write end must be closed, or the read loop below would never see
    // the end of the data and would wait forever.
    close(channel[1]);
    std::string answer;
    char buffer[512];
    // Reads to the end before waiting for the child: a child with more text than the pipe holds
    // would block in write while the parent blocked in waitpid.
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return answer;
}

// The reports' failure reasons, one a line.
std::string ConvertAsOrdinaryUser(const BatchSettings& settings, const Strings& files)
{
    return RunAsOrdinaryUser([&] {
        FaultObserver observer;
        ConvertFiles(settings, files, observer);
        std::string reasons;
        // Written files get a line too, so the lines stay matched to the reports.
        for (const BatchFileReport& report : observer.reports)
            reasons += (report.outcome.Produced() ? std::string("written") : report.outcome.failureReason) + "\n";
        return reasons;
    });
}

TEST_F(BatchFaultTest, AReadOnlyOutputFolderGivesEachFileItsReason)
{
    const Strings files = WriteSources(2);
    // The ordinary user must reach the sources and the output folder.
    std::filesystem::permissions(sources.Path(), std::filesystem::perms(0755));
    for (const std::string& file : files)
        std::filesystem::permissions(file, std::filesystem::perms(0644));
    // Can be listed and entered, but no file can be created in it, not even by its owner when that
    // is not root.
    std::filesystem::permissions(output.Path(), std::filesystem::perms(0555));
    const std::string reasons = ConvertAsOrdinaryUser(KeepingSize(ImageFormatId::Bmp), files);
    // Given back before the checks so that the folder can be cleaned up whatever they find.
    std::filesystem::permissions(output.Path(), std::filesystem::perms(0755));

    // Unlike a full disk, a refused file does not stop the job: the second file is tried and gets
    // its own reason.
    EXPECT_EQ(reasons, "output 's0.bmp': cannot create file: Permission denied\n"
                       "output 's1.bmp': cannot create file: Permission denied\n");
    EXPECT_TRUE(output.List().empty());
}

// Checked before any file is read: the folder that cannot be written is
// named, and a writable one keeps no trace of the check.
TEST_F(BatchFaultTest, OutputFoldersAreCheckedForWritingBeforeTheJob)
{
    std::filesystem::create_directories(output.Path() / "open" / "2024");
    std::filesystem::create_directories(output.Path() / "locked");
    std::filesystem::permissions(output.Path(), std::filesystem::perms(0755));
    // The folders belong to whoever runs the test, possibly root, so the user in the child needs
    // write permission for everyone.
    for (const char* folder : {"open", "open/2024"})
        std::filesystem::permissions(output.Path() / folder, std::filesystem::perms(0777));
    std::filesystem::permissions(output.Path() / "locked", std::filesystem::perms(0555));
    const OutputPlacement open{"open", "", {"", "2024"}};
    // The first file goes to "open/2024" and the second to "open/../locked", which is the locked
    // folder. The message is expected to keep the path as written, not shortened to "locked".
    const OutputPlacement lockedBelow{"open", "", {"2024", "../locked"}};
    const std::string answers = RunAsOrdinaryUser([&] {
        std::string failure;
        // `failure` is read only after a false result, so text left from an earlier call cannot
        // end up in a later answer.
        std::string answer = CheckOutputFoldersWritable(open, 2, failure) ? "yes\n" : failure + "\n";
        answer += CheckOutputFoldersWritable(lockedBelow, 2, failure) ? "yes\n" : failure + "\n";
        // Only the files of the job count: the second file's folder is not used.
        answer += CheckOutputFoldersWritable(lockedBelow, 1, failure) ? "yes\n" : failure + "\n";
        return answer;
    });
    std::filesystem::permissions(output.Path() / "locked", std::filesystem::perms(0755));

    EXPECT_EQ(answers, "yes\ncannot write to output folder 'open/../locked': Permission denied\nyes\n");
    // Names in both levels are compared in full, so a trial file left by the check would be
    // noticed.
    EXPECT_EQ(output.List(), (Strings{"locked", "open"}));
    EXPECT_EQ(SortedEntryNames(output.Path() / "open"), Strings{"2024"});
}

} // namespace
