#pragma once

#include <cstddef>
#include <string>

#include "app/BatchFileReport.h"

// Why a job started no more files before its list's end.
enum class BatchStopReason {
    // A write failed for lack of space: every later file would fail alike.
    DiskFull,
};

// Receives the progress of one batch job. Every call comes from the thread
// that runs ConvertFiles, in this order:
//
//   SetFilesRange(n), SetFilesPosition(0)
//   for each file i:
//     FileStarted(i, path), SetFileProgress(0),
//     SetFileProgress(p)... (rows read, scripts), FileFinished,
//     SetFilesPosition(i + 1), SetFileProgress(100)
//   JobStoppedEarly(reason, files not started), when the job stops itself
//
// StopRequested() is asked before each file. Once writes are interrupted
// (formats/WriteInterruption.h) the job ends at once, and the files in
// flight, kept from being put in place, are not reported.
//
// With several files converted at once, FileStarted names the next file in
// list order to be finished, and the per-file share is the mean share of
// the files in flight.
//
// The default implementations do nothing and never ask to stop.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;

    // The files bar runs from 0 to fileCount (no 16-bit limit).
    virtual void SetFilesRange(std::size_t /*fileCount*/) {}
    // Files finished so far, 0 to fileCount.
    virtual void SetFilesPosition(std::size_t /*filesDone*/) {}
    // File number `index` (from 0) of the list, `sourcePath`, is next.
    virtual void FileStarted(std::size_t /*index*/, const std::string& /*sourcePath*/) {}
    // Progress inside the current file, 0 to 100.
    virtual void SetFileProgress(unsigned int /*position*/) {}
    // One file is done, written or not.
    virtual void FileFinished(const BatchFileReport& /*report*/) {}
    // Asked before each file; true ends the job there, so a request made
    // during a file takes effect after it (for example when the window closes
    // mid-job). May answer from an atomic flag set on another thread.
    virtual bool StopRequested() { return false; }
    // The job stopped itself for `reason` after a file: the last
    // `filesNotStarted` files of the list (maybe none) were never started.
    virtual void JobStoppedEarly(BatchStopReason /*reason*/, std::size_t /*filesNotStarted*/) {}
};
