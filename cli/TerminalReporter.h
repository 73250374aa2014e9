#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "app/BatchObserver.h"

// Shows a batch job on the command's error stream: a progress line redrawn
// in place (only when asked, that is on a terminal) and one line per file
// that produced no output, "plavenor-batch: SOURCE: REASON". Problems that
// did not stop a file, such as a failed script, get the same kind of line.
class TerminalReporter : public BatchObserver {
public:
    TerminalReporter(std::ostream& errorStream, bool showProgress);

    void SetFilesRange(std::size_t fileCount) override;
    void SetFilesPosition(std::size_t filesDone) override;
    void SetFileProgress(unsigned int position) override;
    void FileFinished(const BatchFileReport& report) override;
    // True once an interrupt signal came (cli/InterruptSignals.h).
    bool StopRequested() override;

    // Removes the progress line; call once after the job.
    void Finish();

    std::size_t GetWrittenCount() const { return writtenCount; }
    std::size_t GetFailedCount() const { return failedCount; }

private:
    void Redraw();
    void ClearProgressLine();

    std::ostream& errors;
    bool progressShown;
    std::size_t total = 0;
    std::size_t done = 0;
    unsigned int filePercent = 0;
    std::string drawnLine;
    std::size_t writtenCount = 0;
    std::size_t failedCount = 0;
};
