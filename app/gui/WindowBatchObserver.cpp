/*
 * Turns the converting thread's callbacks into Qt signals. Each report is first copied into ints
 * and Qt strings, so a slot run later from the event queue needs nothing of the report itself.
 */
#include "app/gui/WindowBatchObserver.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// A progress bar counts in int.
int ToBarValue(std::size_t value) { return static_cast<int>(std::min<std::size_t>(value, INT_MAX)); }

QStringList ToStringList(const std::vector<std::string>& texts)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (const std::string& text : texts)
        list.append(QString::fromStdString(text));
    return list;
}

} // namespace

void CWindowBatchObserver::SetFilesRange(std::size_t fileCount) { emit FilesRangeChanged(ToBarValue(fileCount)); }

void CWindowBatchObserver::SetFilesPosition(std::size_t filesDone) { emit FilesPositionChanged(ToBarValue(filesDone)); }

void CWindowBatchObserver::SetFileProgress(unsigned int position)
{
    // Held to 100: a position of 130 is sent as 100.
    emit FileProgressChanged(static_cast<int>(std::min(position, 100u)));
}

void CWindowBatchObserver::FileFinished(const BatchFileReport& report)
{
    // The return matters: FileReported with no written files means failure, so an up-to-date file
    // must send FileUpToDate alone.
    if (report.upToDate) {
        emit FileUpToDate(ToBarValue(report.index), QString::fromStdString(report.outputName));
        return;
    }
    // The read warning goes ahead of the outcome's other messages.
    QStringList messages = ToStringList(report.outcome.messages);
    if (!report.outcome.readWarning.empty())
        messages.prepend(QString::fromStdString(report.outcome.readWarning));
    emit FileReported(ToBarValue(report.index), ToStringList(report.outcome.writtenFiles),
                      QString::fromStdString(report.outcome.failureReason), messages);
}

void CWindowBatchObserver::JobStoppedEarly(BatchStopReason reason, std::size_t /*filesNotStarted*/)
{
    // A reason without a case here emits no signal.
    switch (reason) {
    case BatchStopReason::DiskFull:
        emit DiskFull();
        break;
    }
}
