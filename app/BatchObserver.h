#pragma once

#include <cstddef>

#include "app/BatchFileReport.h"

// Receives the progress of one batch job. Every call comes from the thread
// that runs ConvertFiles, in this order:
//
//   SetFilesRange(n), SetFilesPosition(0)
//   for each file i:
//     SetFileProgress(0), SetFileProgress(p)... (from scripts), FileFinished,
//     SetFilesPosition(i + 1), SetFileProgress(100)
//
// StopRequested() is asked before each file. Once writes are interrupted
// (formats/WriteInterruption.h) the job ends at once, and the files in
// flight, kept from being put in place, are not reported.
//
// The default implementations do nothing and never ask to stop.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;

    // The files bar runs from 0 to fileCount (no 16-bit limit).
    virtual void SetFilesRange(std::size_t /*fileCount*/) {}
    // Files finished so far, 0 to fileCount.
    virtual void SetFilesPosition(std::size_t /*filesDone*/) {}
    // Progress inside the current file, 0 to 100.
    virtual void SetFileProgress(unsigned int /*position*/) {}
    // One file is done, written or not.
    virtual void FileFinished(const BatchFileReport& /*report*/) {}
    // Asked before each file; true ends the job there, so a request made
    // during a file takes effect after it (for example when the window closes
    // mid-job). May answer from an atomic flag set on another thread.
    virtual bool StopRequested() { return false; }
};
