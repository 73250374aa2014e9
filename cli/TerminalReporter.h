#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "app/BatchObserver.h"

// Shows a batch job on the command's error stream: a progress line redrawn
// in place (only when asked, that is on a terminal) and one line per file
// that produced no output, "plavenor-batch: SOURCE: REASON". Problems that
// did not stop a file, such as a failed script, get the same kind of line,
// and a damaged source that was still read "SOURCE: warning: WORDS". A job
// that stopped itself gets one line saying why and how many files it left.
//
// The progress line names the current file and its share, counts the files
// done, and from kFilesBeforeEstimate files on estimates the time left from
// the time the files so far took.
class TerminalReporter : public BatchObserver {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::size_t kFilesBeforeEstimate = 3;

    TerminalReporter(std::ostream& errorStream, bool showProgress, Clock clock = std::chrono::steady_clock::now);

    void SetFilesRange(std::size_t fileCount) override;
    void SetFilesPosition(std::size_t filesDone) override;
    void FileStarted(std::size_t index, const std::string& sourcePath) override;
    void SetFileProgress(unsigned int position) override;
    void FileFinished(const BatchFileReport& report) override;
    // True once an interrupt signal came (cli/InterruptSignals.h).
    bool StopRequested() override;
    void JobStoppedEarly(BatchStopReason reason, std::size_t filesNotStarted) override;

    // Removes the progress line; call once after the job.
    void Finish();

    std::size_t GetWrittenCount() const { return writtenCount; }
    // Files an update found up to date: neither written nor failed.
    std::size_t GetUpToDateCount() const { return upToDateCount; }
    std::size_t GetFailedCount() const { return failedCount; }
    // Why the job stopped itself, if it did.
    std::optional<BatchStopReason> GetStopReason() const { return stopReason; }

private:
    void Redraw();
    void ClearProgressLine();
    std::optional<double> SecondsLeft() const;

    std::ostream& errors;
    bool progressShown;
    Clock now;
    std::chrono::steady_clock::time_point started;
    std::size_t total = 0;
    std::size_t done = 0;
    std::string currentFile;
    unsigned int filePercent = 0;
    std::string drawnLine;
    std::size_t writtenCount = 0;
    std::size_t failedCount = 0;
    std::size_t upToDateCount = 0;
    std::optional<BatchStopReason> stopReason;
};
