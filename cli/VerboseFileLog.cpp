/*
 * Sits in front of another observer, handing on the calls below and adding output lines for
 * finished files.
 */
#include "cli/VerboseFileLog.h"

VerboseFileLog::VerboseFileLog(BatchObserver& nextObserver, std::ostream& lines) : next(nextObserver), out(lines) {}

void VerboseFileLog::SetFilesRange(std::size_t fileCount) { next.SetFilesRange(fileCount); }

void VerboseFileLog::SetFilesPosition(std::size_t filesDone) { next.SetFilesPosition(filesDone); }

void VerboseFileLog::SetFileProgress(unsigned int position) { next.SetFileProgress(position); }

bool VerboseFileLog::StopRequested() { return next.StopRequested(); }

void VerboseFileLog::FileFinished(const BatchFileReport& report)
{
    // The next observer reports first; a file that wrote nothing adds no lines here.
    next.FileFinished(report);
    for (const std::string& written : report.outcome.writtenFiles)
        out << report.sourcePath << " -> " << written << '\n';
    out.flush();
}
