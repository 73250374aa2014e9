/*
 * Turns a batch's progress calls into one redrawn terminal line, message lines and running counts.
 * The calls store the new state and then redraw, which compares the text with the line last drawn.
 * Messages first clear that line and redraw it afterwards, so the two do not mix. The counts and
 * the stop reason stay readable after the job.
 */
#include "cli/TerminalReporter.h"

#include <utility>

#include "cli/InterruptSignals.h"
#include "cli/ProgressLine.h"

namespace {

constexpr std::size_t kBarWidth = 30;
constexpr const char* kPrefix = "plavenor-batch: ";

} // namespace

// The clock member is declared before the start time, so it is already set when the start time is
// read from it.
TerminalReporter::TerminalReporter(std::ostream& errorStream, bool showProgress, Clock clock)
    : errors(errorStream), progressShown(showProgress), now(std::move(clock)), started(now())
{
}

void TerminalReporter::SetFilesRange(std::size_t fileCount)
{
    total = fileCount;
    // Restarts the clock, so time spent before the job does not inflate the estimate.
    started = now();
    Redraw();
}

void TerminalReporter::SetFilesPosition(std::size_t filesDone)
{
    done = filesDone;
    Redraw();
}

void TerminalReporter::FileStarted(std::size_t /*index*/, const std::string& sourcePath)
{
    currentFile = sourcePath;
    filePercent = 0;
    Redraw();
}

void TerminalReporter::SetFileProgress(unsigned int position)
{
    filePercent = position;
    Redraw();
}

bool TerminalReporter::StopRequested()
{
    return ReceivedInterruptSignal() != 0;
}

void TerminalReporter::FileFinished(const BatchFileReport& report)
{
    const ConversionOutcome& outcome = report.outcome;
    // Counted apart from written and failed, and without a message.
    if (report.upToDate) {
        ++upToDateCount;
        return;
    }
    if (outcome.Produced())
        ++writtenCount;
    else
        ++failedCount;
    const bool warned = outcome.Produced() && !outcome.readWarning.empty();
    // A clean success prints nothing, so the progress line can stay.
    if (outcome.Produced() && outcome.messages.empty() && !warned)
        return;
    ClearProgressLine();
    if (warned)
        errors << kPrefix << report.sourcePath << ": warning: " << outcome.readWarning << '\n';
    for (const std::string& message : outcome.messages)
        errors << kPrefix << report.sourcePath << ": " << message << '\n';
    if (!outcome.Produced())
        errors << kPrefix << report.sourcePath << ": " << outcome.failureReason << '\n';
    errors.flush();
    Redraw();
}

void TerminalReporter::JobStoppedEarly(BatchStopReason reason, std::size_t filesNotStarted)
{
    // Stored before the return below, so the reason is known even when no file was left.
    stopReason = reason;
    if (filesNotStarted == 0)
        return;
    ClearProgressLine();
    errors << kPrefix << "the disk is full: " << filesNotStarted << (filesNotStarted == 1 ? " file" : " files")
           << " not started\n";
    errors.flush();
}

void TerminalReporter::Finish() { ClearProgressLine(); }

std::optional<double> TerminalReporter::SecondsLeft() const
{
    // The second test also keeps the unsigned subtraction below from wrapping.
    if (done < kFilesBeforeEstimate || done >= total)
        return std::nullopt;
    const double elapsed = std::chrono::duration<double>(now() - started).count();
    // Average time per file times the files left: 3 of 12 done in 6 seconds gives 2 × 9 = 18.
    return elapsed / static_cast<double>(done) * static_cast<double>(total - done);
}

void TerminalReporter::Redraw()
{
    if (!progressShown)
        return;
    std::string line = FormatProgressLine(done, total, currentFile, filePercent, SecondsLeft(), kBarWidth);
    // Identical text is not written again, which spares the terminal frequent progress calls.
    if (line == drawnLine)
        return;
    // Back to the line's start, the new text, then erase what is left of the old.
    errors << '\r' << line << "\x1b[K";
    errors.flush();
    drawnLine = std::move(line);
}

void TerminalReporter::ClearProgressLine()
{
    // Empty means no line is on screen, so no escape codes are written when progress is off.
    if (drawnLine.empty())
        return;
    errors << "\r\x1b[K";
    errors.flush();
    drawnLine.clear();
}
