#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/BatchDriver.h"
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

bool IsHidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

class BatchFaultTest : public ::testing::Test {
protected:
    // `count` BMP sources of `width` x 48 pixels, s0.bmp...
    Strings WriteSources(std::size_t count, std::uint32_t width = 64)
    {
        Strings paths;
        for (std::size_t i = 0; i < count; ++i) {
            paths.push_back(sources.File("s" + std::to_string(i) + ".bmp"));
            EXPECT_TRUE(WriteBmpFile(paths.back(), RandomImage(width, 48, 3, static_cast<std::uint32_t>(i + 1))));
        }
        return paths;
    }
    void ExpectNoTemporaryLeft() const
    {
        if (!std::filesystem::exists(output.Path()))
            return;
        for (const std::string& name : output.List())
            EXPECT_FALSE(IsHidden(name)) << "temporary left: " << name;
    }

    TemporaryDirectory sources;
    TemporaryDirectory output;
    ScopedWorkingDirectory cwd{output.Path()};
};

// Another program creates the output's name after the driver chose it and
// just before the file is put in place.
std::string nameToTake;
void TakeNameInTheGap(const std::string& candidate)
{
    if (candidate == nameToTake && !std::filesystem::exists(candidate))
        WriteBytes(candidate, {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'});
}

class CommitRaceTest : public BatchFaultTest, public ::testing::WithParamInterface<unsigned> {
protected:
    void TearDown() override { SetCommitRaceHookForTesting(nullptr); }
};

TEST_P(CommitRaceTest, ANameTakenMeanwhileIsKeptAndTheOutputTakesTheNext)
{
    const Strings files = WriteSources(3);
    nameToTake = "s1.bmp";
    SetCommitRaceHookForTesting(TakeNameInTheGap);
    FaultObserver observer;
    ConvertFiles(KeepingSize(ImageFormatId::Bmp, GetParam()), files, observer);
    SetCommitRaceHookForTesting(nullptr);

    ASSERT_EQ(observer.reports.size(), 3u);
    EXPECT_EQ(observer.reports[1].outcome.writtenFiles, Strings{"s1 copy.bmp"});
    EXPECT_EQ(observer.reports[1].outputName, "s1 copy.bmp");
    EXPECT_EQ(ReadBytes("s1.bmp"), (Bytes{'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'}));
    EXPECT_EQ(ImageBytes(ReadBmpFile("s1 copy.bmp")), ImageBytes(ReadBmpFile(files[1])));
    EXPECT_EQ(output.List(), (Strings{"s0.bmp", "s1 copy.bmp", "s1.bmp", "s2.bmp"}));
}

INSTANTIATE_TEST_SUITE_P(Jobs, CommitRaceTest, ::testing::Values(1u, 2u),
                         [](const auto& caseInfo) { return "jobs" + std::to_string(caseInfo.param); });

TEST_F(BatchFaultTest, AScriptThatWritesTheOutputNameKeepsItsFile)
{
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
};

void PrintTo(const DiskFullCase& testCase, std::ostream* out) { *out << testCase.label; }

class DiskFullTest : public BatchFaultTest, public ::testing::WithParamInterface<DiskFullCase> {
protected:
    void TearDown() override { SetWriteSpaceForTesting(-1); }
};

// Room for the first output only: the others fail with the reason, the
// batch goes on, and no half-written file stays.
TEST_P(DiskFullTest, EveryFileGetsItsReasonAndNoTemporaryStays)
{
    const Strings files = WriteSources(3, 256);
    {
        FaultObserver probe;
        TemporaryDirectory scratch;
        ScopedWorkingDirectory inScratch{scratch.Path()};
        ConvertFiles(KeepingSize(GetParam().format), {files[0]}, probe);
        ASSERT_EQ(probe.reports.size(), 1u);
        ASSERT_TRUE(probe.reports[0].outcome.Produced());
        const auto size = std::filesystem::file_size(scratch.Path() / probe.reports[0].outcome.writtenFiles[0]);
        SetWriteSpaceForTesting(static_cast<std::int64_t>(size + size / 2));
    }
    FaultObserver observer;
    ConvertFiles(KeepingSize(GetParam().format), files, observer);
    SetWriteSpaceForTesting(-1);

    ASSERT_EQ(observer.reports.size(), 3u);
    EXPECT_TRUE(observer.reports[0].outcome.Produced()) << observer.reports[0].outcome.failureReason;
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_FALSE(observer.reports[i].outcome.Produced());
        const std::string& reason = observer.reports[i].outcome.failureReason;
        EXPECT_TRUE(reason.find("No space left") != std::string::npos || reason.find("disk space") != std::string::npos)
            << reason;
    }
    EXPECT_EQ(output.List().size(), 1u);
    ExpectNoTemporaryLeft();
}

INSTANTIATE_TEST_SUITE_P(Formats, DiskFullTest,
                         ::testing::Values(DiskFullCase{"bmp", ImageFormatId::Bmp},
                                           DiskFullCase{"png", ImageFormatId::Png},
                                           DiskFullCase{"tga", ImageFormatId::Tga},
                                           DiskFullCase{"jpeg", ImageFormatId::Jpeg}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.label); });

TEST_F(BatchFaultTest, SourcesThatDisappearOrShrinkDuringTheBatch)
{
    const Strings files = WriteSources(4);
    FaultObserver observer;
    observer.afterFile = [&](std::size_t index) {
        if (index != 0)
            return;
        std::filesystem::remove(files[1]);
        std::filesystem::resize_file(files[2], std::filesystem::file_size(files[2]) / 2);
    };
    ConvertFiles(KeepingSize(ImageFormatId::Bmp), files, observer);

    ASSERT_EQ(observer.reports.size(), 4u);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_FALSE(observer.reports[i].outcome.Produced()) << files[i];
        EXPECT_NE(observer.reports[i].outcome.failureReason, "") << files[i];
    }
    EXPECT_EQ(output.List(), (Strings{"s0.bmp", "s3.bmp"}));
}

TEST_F(BatchFaultTest, AnOutputFolderRemovedDuringTheBatch)
{
    const Strings files = WriteSources(3);
    FaultObserver observer;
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
    GTEST_FLAG_SET(death_test_style, "fast");
    const Strings files = WriteSources(8, 512);
    auto convertAndCheck = [&] {
        FaultObserver observer;
        observer.afterFile = [](std::size_t index) {
            if (index == 1)
                InterruptWrites();
        };
        ConvertFiles(KeepingSize(ImageFormatId::Bmp, 2), files, observer);
        const bool reportedTwo = observer.reports.size() == 2;
        const bool onlyThoseWritten = output.List() == Strings{"s0.bmp", "s1.bmp"};
        std::_Exit(reportedTwo && onlyThoseWritten ? 0 : 1);
    };
    EXPECT_EXIT(convertAndCheck(), ::testing::ExitedWithCode(0), "");
}

// Root may write anywhere: the conversion then runs in a child process that
// gives up root first. Returns the reports' failure reasons, one a line.
std::string ConvertAsOrdinaryUser(const BatchSettings& settings, const Strings& files)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        FaultObserver observer;
        ConvertFiles(settings, files, observer);
        std::string reasons;
        for (const BatchFileReport& report : observer.reports)
            reasons += (report.outcome.Produced() ? std::string("written") : report.outcome.failureReason) + "\n";
        (void)!write(channel[1], reasons.data(), reasons.size());
        _exit(0);
    }
    close(channel[1]);
    std::string reasons;
    char buffer[512];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        reasons.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return reasons;
}

TEST_F(BatchFaultTest, AReadOnlyOutputFolderGivesEachFileItsReason)
{
    const Strings files = WriteSources(2);
    // The ordinary user must reach the sources and the output folder.
    std::filesystem::permissions(sources.Path(), std::filesystem::perms(0755));
    for (const std::string& file : files)
        std::filesystem::permissions(file, std::filesystem::perms(0644));
    std::filesystem::permissions(output.Path(), std::filesystem::perms(0555));
    const std::string reasons = ConvertAsOrdinaryUser(KeepingSize(ImageFormatId::Bmp), files);
    std::filesystem::permissions(output.Path(), std::filesystem::perms(0755));

    EXPECT_EQ(reasons, "cannot create file: Permission denied\ncannot create file: Permission denied\n");
    EXPECT_TRUE(output.List().empty());
}

} // namespace
