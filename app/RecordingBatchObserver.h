/*
 * Sits between a job and its real observer: each call, and each answer such as the stop request,
 * goes through unchanged, while a finished file's report is also handed to the manifest. It holds
 * both by reference and owns neither, so both must outlive it.
 */
#pragma once

#include "app/BatchManifest.h"
#include "app/BatchObserver.h"

// Passes every call on to another observer and records each finished file
// in a manifest on the way.
class RecordingBatchObserver : public BatchObserver {
public:
    RecordingBatchObserver(BatchObserver& target, BatchManifest& record) : observer(target), manifest(record) {}

    void SetFilesRange(std::size_t fileCount) override { observer.SetFilesRange(fileCount); }
    void SetFilesPosition(std::size_t filesDone) override { observer.SetFilesPosition(filesDone); }
    void FileStarted(std::size_t index, const std::string& sourcePath) override
    {
        observer.FileStarted(index, sourcePath);
    }
    void SetFileProgress(unsigned int position) override { observer.SetFileProgress(position); }
    void FileFinished(const BatchFileReport& report) override
    {
        // Recorded before it is passed on, so the manifest already has the file when the target
        // hears of it.
        manifest.Record(report);
        observer.FileFinished(report);
    }
    bool StopRequested() override { return observer.StopRequested(); }
    void JobStoppedEarly(BatchStopReason reason, std::size_t filesNotStarted) override
    {
        observer.JobStoppedEarly(reason, filesNotStarted);
    }

private:
    BatchObserver& observer;
    BatchManifest& manifest;
};
