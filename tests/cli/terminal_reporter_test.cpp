/*
 * Checks the text a batch run shows in the terminal, from the pure formatting functions up to a
 * whole job. FormatProgressLine and FormatTimeLeft are tested with tables of inputs and exact
 * lines. TerminalReporter is then driven by the calls a job makes, writing to a string stream in
 * place of the terminal, with its second constructor argument turning the progress line on or off.
 * Problem lines appear in both modes, and a clock passed in as a function makes the time estimate
 * repeatable.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>

#include "cli/ProgressLine.h"
#include "cli/TerminalReporter.h"
#include "support/ParamNames.h"

namespace {

struct ProgressLineCase {
    std::size_t filesDone;
    std::size_t fileCount;
    const char* filePath;
    unsigned int filePercent;
    std::optional<double> secondsLeft;
    std::size_t barWidth;
    const char* expected;
};
// googletest finds this overload through the argument's type and uses it to describe a case. The
// path and the exact number of seconds are left out of the text.
void PrintTo(const ProgressLineCase& c, std::ostream* out)
{
    *out << c.filesDone << " of " << c.fileCount << " files, this file " << c.filePercent << "%, " << c.barWidth
         << " wide" << (c.secondsLeft ? ", estimated" : "");
}

class ProgressLineTest : public ::testing::TestWithParam<ProgressLineCase> {};

TEST_P(ProgressLineTest, ShowsFilesDoneTheCurrentFileAndTimeLeft)
{
    const ProgressLineCase& c = GetParam();
    EXPECT_EQ(FormatProgressLine(c.filesDone, c.fileCount, c.filePath, c.filePercent, c.secondsLeft, c.barWidth),
              c.expected);
}

const std::optional<double> kUnknown;

// The filled part of the bar is rounded down: 2 of 3 files in 10 cells gives 6, and 70000 of 70001
// in 4 cells gives 3, so a full bar means that no file is left. Values out of range are held at
// their limits (5 of 3 shows as 3/3, 250% as 100%), and 0 of 0 counts as full instead of dividing
// by zero. The 47-character name is cut to 40, its first 25 and last 12 characters around three
// dots.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressLineTest,
    ::testing::Values(ProgressLineCase{0, 3, "", 0, kUnknown, 6, "[------] 0/3 files, this file 0%"},
                      ProgressLineCase{1, 3, "in/a.jpg", 45, kUnknown, 6, "[##----] 1/3 files, a.jpg 45%"},
                      ProgressLineCase{2, 3, "/x/y/IMG_1.png", 100, kUnknown, 10,
                                       "[######----] 2/3 files, IMG_1.png 100%"},
                      ProgressLineCase{3, 3, "", 100, kUnknown, 6, "[######] 3/3 files, this file 100%"},
                      ProgressLineCase{70000, 70001, "", 0, kUnknown, 4, "[###-] 70000/70001 files, this file 0%"},
                      ProgressLineCase{5, 3, "", 250, kUnknown, 3, "[###] 3/3 files, this file 100%"},
                      ProgressLineCase{0, 0, "", 0, kUnknown, 2, "[##] 0/0 files, this file 0%"},
                      ProgressLineCase{3, 10, "b.png", 7, 81.4, 2, "[--] 3/10 files, b.png 7%, about 1m 21s left"},
                      // Long names keep their start and their end.
                      ProgressLineCase{0, 1, "p/holiday-2024-the-long-way-round-day-07-0042.jpg", 50, kUnknown, 1,
                                       "[-] 0/1 files, holiday-2024-the-long-way...-07-0042.jpg 50%"}),
    NameFromPrintedParam());

struct TimeLeftCase {
    double seconds;
    const char* expected;
};
void PrintTo(const TimeLeftCase& c, std::ostream* out) { *out << c.seconds << " seconds"; }

class TimeLeftTest : public ::testing::TestWithParam<TimeLeftCase> {};

TEST_P(TimeLeftTest, WholeSecondsMinutesAndHours)
{
    EXPECT_EQ(FormatTimeLeft(GetParam().seconds), GetParam().expected);
}

// Seconds are rounded before they are split into units, so 59.6 becomes 60 and reads "1m 0s",
// never "60s". Negative times show as 0. From an hour on the seconds are dropped: 7530 is 2h 5m
// 30s and reads "2h 5m".
INSTANTIATE_TEST_SUITE_P(Times, TimeLeftTest,
                         ::testing::Values(TimeLeftCase{-3, "about 0s left"}, TimeLeftCase{0.4, "about 0s left"},
                                           TimeLeftCase{59.4, "about 59s left"}, TimeLeftCase{59.6, "about 1m 0s left"},
                                           TimeLeftCase{3599, "about 59m 59s left"},
                                           TimeLeftCase{7530, "about 2h 5m left"}),
                         NameFromPrintedParam());

// A report carries either a written file or a failure reason, so `reason` is ignored when
// `written` is true.
BatchFileReport Report(std::size_t index, const std::string& source, bool written, const std::string& reason)
{
    BatchFileReport report;
    report.index = index;
    report.sourcePath = source;
    report.outputName = "out.jpg";
    if (written)
        report.outcome.writtenFiles = {"out.jpg"};
    else
        report.outcome.failureReason = reason;
    return report;
}

// Plays the calls of a job with one good and one bad file, in an order the expected lines depend
// on.
void RunTwoFileJob(TerminalReporter& reporter)
{
    reporter.SetFilesRange(2);
    reporter.SetFilesPosition(0);
    reporter.FileStarted(0, "/in/good.png");
    reporter.SetFileProgress(0);
    reporter.FileFinished(Report(0, "/in/good.png", true, ""));
    // The file count moves on before the next FileStarted, so for a moment the line reads 1/2
    // while it still names good.png, now at 100%.
    reporter.SetFilesPosition(1);
    reporter.SetFileProgress(100);
    reporter.FileStarted(1, "/in/bad.png");
    reporter.SetFileProgress(0);
    BatchFileReport bad = Report(1, "/in/bad.png", false, "truncated file");
    // With a script message as well as a failure reason, this one file must give two problem
    // lines, the message first.
    bad.outcome.messages = {"script x.lua failed"};
    reporter.FileFinished(bad);
    reporter.SetFilesPosition(2);
    reporter.SetFileProgress(100);
    reporter.Finish();
}

TEST(TerminalReporterTest, WithoutProgressPrintsOnlyProblemLines)
{
    std::ostringstream errors;
    TerminalReporter reporter(errors, false);
    RunTwoFileJob(reporter);
    EXPECT_EQ(errors.str(), "plavenor-batch: /in/bad.png: script x.lua failed\n"
                            "plavenor-batch: /in/bad.png: truncated file\n");
    EXPECT_EQ(reporter.GetWrittenCount(), 1u);
    EXPECT_EQ(reporter.GetFailedCount(), 1u);
}

TEST(TerminalReporterTest, ProgressLineIsClearedBeforeProblemLinesAndAtTheEnd)
{
    std::ostringstream errors;
    TerminalReporter reporter(errors, true);
    RunTwoFileJob(reporter);
    const std::string text = errors.str();
    // Carriage return, then the terminal code that erases to the end of the line.
    const std::string clear = "\r\x1b[K";
    // The bar is 30 cells wide, so 1 of 2 files fills 15. Erasing after the text removes what a
    // longer earlier line left behind.
    EXPECT_NE(text.find("\r[" + std::string(15, '#') + std::string(15, '-') + "] 1/2 files, good.png 100%\x1b[K"),
              std::string::npos);
    EXPECT_NE(text.find(clear + "plavenor-batch: /in/bad.png: script x.lua failed\n"), std::string::npos);
    EXPECT_NE(text.find("] 2/2 files, bad.png 100%"), std::string::npos);
    // The output has to end with an erased line, so that whatever the terminal prints next starts
    // on an empty one.
    EXPECT_EQ(text.substr(text.size() - clear.size()), clear);
}

TEST(TerminalReporterTest, DamagedSourcesThatWereWrittenGetOneWarningLine)
{
    std::ostringstream errors;
    TerminalReporter reporter(errors, false);
    reporter.SetFilesRange(2);
    BatchFileReport cut = Report(0, "in/cut.jpg", true, "");
    // A warning does not turn a written file into a failed one: it adds a line, but the file still
    // counts as written.
    cut.outcome.readWarning = "Premature end of JPEG file";
    reporter.FileFinished(cut);
    reporter.FileFinished(Report(1, "in/fine.jpg", true, ""));
    EXPECT_EQ(errors.str(), "plavenor-batch: in/cut.jpg: warning: Premature end of JPEG file\n");
    EXPECT_EQ(reporter.GetWrittenCount(), 2u);
    EXPECT_EQ(reporter.GetFailedCount(), 0u);
}

TEST(TerminalReporterTest, AFullDiskGivesOneLineWithTheFilesNotStarted)
{
    for (const std::size_t notStarted : {0u, 1u, 7u}) {
        std::ostringstream errors;
        TerminalReporter reporter(errors, false);
        EXPECT_FALSE(reporter.GetStopReason());
        reporter.JobStoppedEarly(BatchStopReason::DiskFull, notStarted);
        // The stop reason is kept even when no file was left to start and nothing is printed.
        EXPECT_EQ(reporter.GetStopReason(), BatchStopReason::DiskFull);
        const char* expected = notStarted == 0   ? ""
                               : notStarted == 1 ? "plavenor-batch: the disk is full: 1 file not started\n"
                                                 : "plavenor-batch: the disk is full: 7 files not started\n";
        EXPECT_EQ(errors.str(), expected);
    }
}

// Ten seconds a file: no estimate before the third file is done, then the
// time the files so far took for each file left.
TEST(TerminalReporterTest, EstimatesTimeLeftOnceAFewFilesAreDone)
{
    using namespace std::chrono_literals;
    std::chrono::steady_clock::time_point clock{};
    std::ostringstream errors;
    // The lambda holds the clock by reference, so adding to `clock` moves the reporter's time
    // without any waiting. Both `clock` and `errors` are declared before the reporter and so
    // outlive it.
    TerminalReporter reporter(errors, true, [&clock] { return clock; });
    reporter.SetFilesRange(5);
    std::string lineAfter[5];
    for (std::size_t done = 1; done <= 4; ++done) {
        reporter.FileStarted(done - 1, "f" + std::to_string(done) + ".png");
        clock += 10s;
        reporter.SetFilesPosition(done);
        const std::string text = errors.str();
        // Each redraw starts with a carriage return, so the text from the last one on is the line
        // now showing.
        lineAfter[done] = text.substr(text.rfind('\r'));
    }
    EXPECT_EQ(lineAfter[2].find("left"), std::string::npos) << lineAfter[2];
    // Three files took 30 seconds, which is 10 a file, so the 2 files left need about 20.
    EXPECT_NE(lineAfter[3].find("3/5 files, f3.png 0%, about 20s left"), std::string::npos) << lineAfter[3];
    EXPECT_NE(lineAfter[4].find("4/5 files, f4.png 0%, about 10s left"), std::string::npos) << lineAfter[4];
}

} // namespace
