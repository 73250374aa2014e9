#include "app/ParallelBatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "app/BatchDriver.h"
#include "app/ConversionFailure.h"
#include "app/OutputName.h"
#include "app/OutputPath.h"
#include "formats/FormatTable.h"
#include "formats/NoReplaceCommit.h"
#include "formats/WriteInterruption.h"
#include "job/FileProgress.h"
#include "job/Resize.h"

namespace {

struct PendingFile {
    bool finished = false;
    // Where the worker's output waits for its commit (the hidden name, or a
    // collision name of it), tracked for an interrupted run meanwhile.
    std::string temporaryName;
    int trackingHandle = -1;
    ConversionOutcome outcome;

    void Discard()
    {
        if (outcome.Produced())
            std::remove(temporaryName.c_str());
        UntrackTemporaryFile(trackingHandle);
    }
};

// Shared between the committing thread and the workers; guarded by `lock`.
struct ParallelState {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<PendingFile> pending;
    std::size_t nextToTake = 0;
    std::size_t committed = 0;
    bool stopping = false;
    // A write found the disk full: no file is taken any more, and the ones
    // already taken are still finished and committed.
    bool diskFull = false;
    // Each file's share of rows read, written by its worker.
    std::vector<std::atomic<unsigned int>> fileProgress;
    // One transform per colour profile for the whole batch, not per worker.
    std::shared_ptr<CColourTransformCache> colourTransforms = std::make_shared<CColourTransformCache>();
};

// Hidden and unique to this process and file, in the output's folder so
// that committing is a rename within one file system.
std::string TemporaryOutputName(const std::string& folder, std::size_t index, const char* extension)
{
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    return prefix + ".plavenor-" + std::to_string(getpid()) + "-" + std::to_string(index) + "." + extension;
}

void RunWorker(const BatchSettings& settings, const std::vector<std::string>& files, const ImageFormat& outputFormat,
               unsigned workerCount, ParallelState& state)
{
    std::unique_ptr<CResize> job;
    std::string jobFailure;
    try {
        job = MakeResizeJob(settings, state.colourTransforms);
    } catch (...) {
        jobFailure = "cannot set up the job: " + DescribeCurrentException();
    }
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock guard(state.lock);
            // Stay within workerCount files ahead of the commits, so finished
            // images never pile up in memory or on disk.
            state.changed.wait(guard, [&] {
                return state.stopping || state.diskFull || state.nextToTake >= files.size() ||
                       state.nextToTake < state.committed + workerCount;
            });
            if (state.stopping || state.diskFull || state.nextToTake >= files.size())
                return;
            index = state.nextToTake++;
        }
        SetThreadFileProgressCounter(&state.fileProgress[index]);
        PendingFile result;
        if (job) {
            try {
                result.outcome = job->Process(
                    files[index],
                    TemporaryOutputName(OutputFolderFor(settings.output, index), index, outputFormat.extensions[0]));
                if (result.outcome.Produced()) {
                    result.temporaryName = result.outcome.writtenFiles.front();
                    result.trackingHandle = TrackTemporaryFile(result.temporaryName.c_str());
                }
            } catch (...) {
                result.outcome = FailedOutcome(DescribeCurrentException());
            }
        } else {
            result.outcome = FailedOutcome(jobFailure);
        }
        SetThreadFileProgressCounter(nullptr);
        result.finished = true;
        std::lock_guard guard(state.lock);
        state.diskFull = state.diskFull || result.outcome.diskFull;
        state.pending[index] = std::move(result);
        state.changed.notify_all();
    }
}

// The mean share of the files taken and not yet committed, finished ones
// counting whole; called with the lock held.
unsigned int ShareOfFilesInFlight(const ParallelState& state)
{
    if (state.nextToTake <= state.committed)
        return 0;
    unsigned long sum = 0;
    for (std::size_t i = state.committed; i < state.nextToTake; ++i)
        sum += state.pending[i].finished ? 100u : state.fileProgress[i].load(std::memory_order_relaxed);
    return static_cast<unsigned int>(sum / (state.nextToTake - state.committed));
}

// True when file `index` will never be converted: the disk filled before a
// worker took it. Called with the lock held.
bool NeverTaken(const ParallelState& state, std::size_t index)
{
    return state.diskFull && index >= state.nextToTake;
}

// Waits until file `index` is converted, showing the share of the files in
// flight meanwhile. False when it never will be: the disk filled before it
// was taken.
bool WaitForFile(ParallelState& state, std::size_t index, BatchObserver& observer)
{
    constexpr auto kProgressInterval = std::chrono::milliseconds(100);
    unsigned int shown = 0;
    std::unique_lock guard(state.lock);
    for (;;) {
        if (state.pending[index].finished)
            return true;
        if (NeverTaken(state, index))
            return false;
        const unsigned int share = ShareOfFilesInFlight(state);
        if (share != shown) {
            shown = share;
            // The observer runs without the lock, so workers are not held up.
            guard.unlock();
            observer.SetFileProgress(share);
            guard.lock();
            continue;
        }
        state.changed.wait_for(guard, kProgressInterval);
    }
}

} // namespace

unsigned EffectiveJobCount(const BatchSettings& settings)
{
    if (!settings.scripts.empty())
        return 1;
    if (settings.jobs != 0)
        return settings.jobs;
    return std::max(1u, std::thread::hardware_concurrency());
}

std::size_t ConvertFilesInParallel(const BatchSettings& settings, const std::vector<std::string>& files,
                                   const ImageFormat& outputFormat, unsigned workerCount, BatchObserver& observer)
{
    ParallelState state;
    state.pending.resize(files.size());
    state.fileProgress = std::vector<std::atomic<unsigned int>>(files.size());
    std::vector<std::thread> workers;
    workers.reserve(workerCount);
    for (unsigned i = 0; i < workerCount; ++i)
        workers.emplace_back(RunWorker, std::cref(settings), std::cref(files), std::cref(outputFormat), workerCount,
                             std::ref(state));

    // Ends the workers and removes results that were never committed, also
    // when the observer throws.
    struct WorkerStop {
        ParallelState& state;
        std::vector<std::thread>& workers;
        ~WorkerStop()
        {
            {
                std::lock_guard guard(state.lock);
                state.stopping = true;
                state.changed.notify_all();
            }
            for (std::thread& worker : workers)
                worker.join();
            for (std::size_t i = state.committed; i < state.pending.size(); ++i)
                state.pending[i].Discard();
        }
    } stopper{state, workers};

    std::size_t processed = 0;
    bool diskFull = false;
    while (processed < files.size()) {
        if (observer.StopRequested())
            break;
        if (std::lock_guard guard(state.lock); NeverTaken(state, processed)) {
            diskFull = true;
            break;
        }
        observer.FileStarted(processed, files[processed]);
        observer.SetFileProgress(0);
        BatchFileReport report;
        report.index = processed;
        report.sourcePath = files[processed];
        report.outputName =
            WantedOutputPath(settings.output, processed, report.sourcePath, outputFormat.extensions[0]);
        if (!WaitForFile(state, processed, observer)) {
            diskFull = true; // filled while waiting, before the file was taken
            break;
        }
        // Interrupted while the file was converted: it is not put in place,
        // and the stopper removes it with the rest.
        if (WritesInterrupted())
            break;
        PendingFile& pending = state.pending[processed];
        report.outcome = std::move(pending.outcome);
        if (report.outcome.Produced()) {
            std::string failure;
            const std::string name =
                CommitWithoutReplacing(pending.temporaryName, CollisionName{report.outputName, 0}, failure);
            UntrackTemporaryFile(pending.trackingHandle);
            if (name.empty()) {
                std::remove(pending.temporaryName.c_str());
                report.outputName = FreeOutputName(report.outputName).Path();
                report.outcome = FailedOutcome(OutputWriteFailure(report.outputName, failure));
            } else {
                report.outcome.writtenFiles = {name};
                for (OutputPicture& picture : report.outcome.pictures)
                    picture.path = name;
                report.outputName = name;
            }
        } else {
            report.outputName = FreeOutputName(report.outputName).Path();
            if (report.outcome.writeFailed)
                report.outcome.failureReason = OutputWriteFailure(report.outputName, report.outcome.failureReason);
        }
        {
            std::lock_guard guard(state.lock);
            state.committed = processed + 1;
            state.changed.notify_all();
        }
        diskFull = diskFull || report.outcome.diskFull;
        observer.FileFinished(report);
        ++processed;
        observer.SetFilesPosition(processed);
        observer.SetFileProgress(100);
    }
    if (diskFull && !WritesInterrupted())
        observer.JobStoppedEarly(BatchStopReason::DiskFull, files.size() - processed);
    return processed;
}
