#include "cli/TerminalReporter.h"

#include "cli/InterruptSignals.h"
#include "cli/ProgressLine.h"

namespace {

constexpr std::size_t kBarWidth = 30;
constexpr const char* kPrefix = "plavenor-batch: ";

} // namespace

TerminalReporter::TerminalReporter(std::ostream& errorStream, bool showProgress)
    : errors(errorStream), progressShown(showProgress)
{
}

void TerminalReporter::SetFilesRange(std::size_t fileCount)
{
    total = fileCount;
    Redraw();
}

void TerminalReporter::SetFilesPosition(std::size_t filesDone)
{
    done = filesDone;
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
    if (outcome.Produced())
        ++writtenCount;
    else
        ++failedCount;
    if (outcome.Produced() && outcome.messages.empty())
        return;
    ClearProgressLine();
    for (const std::string& message : outcome.messages)
        errors << kPrefix << report.sourcePath << ": " << message << '\n';
    if (!outcome.Produced())
        errors << kPrefix << report.sourcePath << ": " << outcome.failureReason << '\n';
    errors.flush();
    Redraw();
}

void TerminalReporter::Finish() { ClearProgressLine(); }

void TerminalReporter::Redraw()
{
    if (!progressShown)
        return;
    std::string line = FormatProgressLine(done, total, filePercent, kBarWidth);
    if (line == drawnLine)
        return;
    // Back to the line's start, the new text, then erase what is left of the old.
    errors << '\r' << line << "\x1b[K";
    errors.flush();
    drawnLine = std::move(line);
}

void TerminalReporter::ClearProgressLine()
{
    if (drawnLine.empty())
        return;
    errors << "\r\x1b[K";
    errors.flush();
    drawnLine.clear();
}
