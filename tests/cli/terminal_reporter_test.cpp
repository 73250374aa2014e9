#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/ProgressLine.h"
#include "cli/TerminalReporter.h"
#include "support/ParamNames.h"

namespace {

struct ProgressLineCase {
    std::size_t filesDone;
    std::size_t fileCount;
    unsigned int filePercent;
    std::size_t barWidth;
    const char* expected;
};
void PrintTo(const ProgressLineCase& c, std::ostream* out) { *out << c.filesDone << " of " << c.fileCount << " files, this file " << c.filePercent << "%, " << c.barWidth << " wide"; }

class ProgressLineTest : public ::testing::TestWithParam<ProgressLineCase> {};

TEST_P(ProgressLineTest, ShowsFilesDoneAndTheCurrentFileShare)
{
    const ProgressLineCase& testCase = GetParam();
    EXPECT_EQ(FormatProgressLine(testCase.filesDone, testCase.fileCount, testCase.filePercent, testCase.barWidth),
              testCase.expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, ProgressLineTest,
                         ::testing::Values(ProgressLineCase{0, 3, 0, 6, "[------] 0/3 files, this file 0%"},
                                           ProgressLineCase{1, 3, 45, 6, "[##----] 1/3 files, this file 45%"},
                                           ProgressLineCase{2, 3, 100, 10, "[######----] 2/3 files, this file 100%"},
                                           ProgressLineCase{3, 3, 100, 6, "[######] 3/3 files, this file 100%"},
                                           ProgressLineCase{70000, 70001, 0, 4, "[###-] 70000/70001 files, this file 0%"},
                                           ProgressLineCase{5, 3, 250, 3, "[###] 3/3 files, this file 100%"},
                                           ProgressLineCase{0, 0, 0, 2, "[##] 0/0 files, this file 0%"}), NameFromPrintedParam());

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

void RunTwoFileJob(TerminalReporter& reporter)
{
    reporter.SetFilesRange(2);
    reporter.SetFilesPosition(0);
    reporter.SetFileProgress(0);
    reporter.FileFinished(Report(0, "/in/good.png", true, ""));
    reporter.SetFilesPosition(1);
    reporter.SetFileProgress(100);
    reporter.SetFileProgress(0);
    BatchFileReport bad = Report(1, "/in/bad.png", false, "truncated file");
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
    const std::string clear = "\r\x1b[K";
    EXPECT_NE(text.find("\r[" + std::string(15, '#') + std::string(15, '-') + "] 1/2 files, this file 100%\x1b[K"),
              std::string::npos);
    EXPECT_NE(text.find(clear + "plavenor-batch: /in/bad.png: script x.lua failed\n"), std::string::npos);
    EXPECT_NE(text.find("] 2/2 files, this file 100%"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - clear.size()), clear);
}

} // namespace
