#pragma once

#include <atomic>

#include <QObject>
#include <QString>
#include <QStringList>

#include "app/BatchObserver.h"

// Carries a job's progress from the thread that converts to the window.
// ConvertFiles calls it on its own thread; each call becomes a signal, which
// reaches receivers in the window's thread through the event queue. The stop
// request goes the other way, through an atomic flag.
class CWindowBatchObserver : public QObject, public BatchObserver {
    Q_OBJECT
public:
    explicit CWindowBatchObserver(QObject* parent = nullptr) : QObject(parent) {}

    // Ends the job before its next file; cleared by ClearStopRequest.
    void RequestStop() { stopRequested.store(true); }
    void ClearStopRequest() { stopRequested.store(false); }

    void SetFilesRange(std::size_t fileCount) override;
    void SetFilesPosition(std::size_t filesDone) override;
    void SetFileProgress(unsigned int position) override;
    void FileFinished(const BatchFileReport& report) override;
    bool StopRequested() override { return stopRequested.load(); }
    void JobStoppedEarly(BatchStopReason reason, std::size_t filesNotStarted) override;

signals:
    void FilesRangeChanged(int fileCount);
    void FilesPositionChanged(int filesDone);
    void FileProgressChanged(int position);
    // writtenFiles empty: nothing was written, for failureReason. messages
    // are problems that did not stop the file (a damaged but readable
    // source, a script that failed).
    void FileReported(int index, const QStringList& writtenFiles, const QString& failureReason,
                      const QStringList& messages);
    // The catalogue had the file's thumbnail up to date: nothing was made,
    // `output` is the thumbnail made before.
    void FileUpToDate(int index, const QString& output);
    // The job started no more files because the disk is full.
    void DiskFull();

private:
    std::atomic<bool> stopRequested{false};
};
