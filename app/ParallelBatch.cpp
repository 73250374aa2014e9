#include "app/ParallelBatch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "app/BatchDriver.h"
#include "app/CatalogueUpdate.h"
#include "app/ConversionFailure.h"
#include "app/KillPoint.h"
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
    // Where the worker's outputs wait for their commit (the hidden names,
    // or collision names of them), each tracked for an interrupted run
    // meanwhile by the handle at the same place. Numbered files scripts
    // saved are in place already and not among them.
    std::vector<int> trackingHandles;
    ConversionOutcome outcome;

    void Discard()
    {
        for (const OutputPicture& picture : outcome.pictures)
            std::remove(picture.path.c_str());
        for (const int handle : trackingHandles)
            UntrackTemporaryFile(handle);
    }
};

// Shared between the committing thread and the workers; guarded by `lock`.
struct ParallelState {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<PendingFile> pending;
    std::size_t nextToTake = 0;
    // Files an update has up to date: no worker takes them.
    std::vector<bool> skipped;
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

// Hidden and unique to this process, file and output of the file, in the
// output's folder so that committing is a rename within one file system.
std::string TemporaryOutputName(const std::string& folder, std::size_t index, std::size_t output,
                                const char* extension)
{
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    return prefix + ".plavenor-" + std::to_string(getpid()) + "-" + std::to_string(index) + "-" +
           std::to_string(output) + "." + extension;
}

// Moves the next file to take past those that need no worker; called with
// the lock held.
void SkipUpToDate(ParallelState& state)
{
    while (state.nextToTake < state.skipped.size() && state.skipped[state.nextToTake])
        ++state.nextToTake;
}

void RunWorker(const BatchSettings& settings, const std::vector<std::string>& files, unsigned workerCount,
               ParallelState& state)
{
    const std::vector<ImageFormatId> outputFormats = OutputFormatsOf(settings);
    const OutputPlacement placement = OutputPlacementForBoxes(settings);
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
                SkipUpToDate(state);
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
                std::size_t outputs = 0;
                const auto nameOutput = [&](const OutputPicture& planned) {
                    return CollisionName{TemporaryOutputName(OutputFolderFor(settings.output, index), index,
                                                             outputs++, FindImageFormat(planned.format)->extensions[0]),
                                         0};
                };
                // Scripts save their numbered files in place, named after
                // the name the output is to have.
                const auto nameScriptOutput = [&](const OutputPicture& planned) {
                    return WantedOutputPath(placement, index, files[index],
                                            FindImageFormat(planned.format)->extensions[0], &planned);
                };
                result.outcome = job->Process(files[index], outputFormats, nameOutput, nameScriptOutput);
                for (const OutputPicture& picture : result.outcome.pictures)
                    result.trackingHandles.push_back(TrackTemporaryFile(picture.path.c_str()));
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
        sum += state.pending[i].finished ? 100u
                                         : std::min(state.fileProgress[i].load(std::memory_order_relaxed), 100u);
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
    state.changed.notify_all();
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

// File `index` is committed: workers may take one more.
void FinishCommit(ParallelState& state, std::size_t index)
{
    std::lock_guard guard(state.lock);
    state.committed = index + 1;
    state.changed.notify_all();
}

// Puts each output of a finished file in place under its wanted name, in
// order; a failed commit removes the outputs not yet in place and reports
// the file as failed, with the ones already in place (and any numbered
// files of scripts) as written.
void CommitOutputs(const OutputPlacement& placement, PendingFile& pending, BatchFileReport& report)
{
    ConversionOutcome& outcome = report.outcome;
    const auto forget = [&outcome](const std::string& path) {
        std::erase(outcome.writtenFiles, path);
    };
    for (std::size_t at = 0; at < outcome.pictures.size(); ++at) {
        OutputPicture& picture = outcome.pictures[at];
        const std::string temporaryName = picture.path;
        report.outputName = WantedOutputPath(placement, report.index, report.sourcePath,
                                             FindImageFormat(picture.format)->extensions[0], &picture);
        std::string failure;
        const std::string name = CommitWithoutReplacing(temporaryName, CollisionName{report.outputName, 0}, failure);
        UntrackTemporaryFile(pending.trackingHandles[at]);
        if (name.empty()) {
            for (std::size_t rest = at; rest < outcome.pictures.size(); ++rest) {
                std::remove(outcome.pictures[rest].path.c_str());
                forget(outcome.pictures[rest].path);
                if (rest > at)
                    UntrackTemporaryFile(pending.trackingHandles[rest]);
            }
            report.outputName = FreeOutputName(report.outputName).Path();
            if (outcome.writtenFiles.empty()) {
                outcome = FailedOutcome(OutputWriteFailure(report.outputName, failure));
                return;
            }
            outcome.pictures.resize(at);
            outcome.failureReason = OutputWriteFailure(report.outputName, failure);
            return;
        }
        picture.path = name;
        std::replace(outcome.writtenFiles.begin(), outcome.writtenFiles.end(), temporaryName, name);
    }
    if (!outcome.pictures.empty())
        report.outputName = outcome.pictures.front().path;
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

unsigned ProcessorCoresPerFile(unsigned filesAtOnce)
{
    return std::max(1u, std::thread::hardware_concurrency() / std::max(filesAtOnce, 1u));
}

std::size_t ConvertFilesInParallel(const BatchSettings& settings, const std::vector<std::string>& files,
                                   const ImageFormat& outputFormat, unsigned workerCount, BatchObserver& observer,
                                   CatalogueUpdate* update)
{
    ParallelState state;
    state.pending.resize(files.size());
    state.skipped.resize(files.size());
    for (std::size_t index = 0; update && index < files.size(); ++index)
        state.skipped[index] = update->ActionFor(index) == UpdateAction::UpToDate;
    state.fileProgress = std::vector<std::atomic<unsigned int>>(files.size());
    std::vector<std::thread> workers;
    workers.reserve(workerCount);
    for (unsigned i = 0; i < workerCount; ++i)
        workers.emplace_back(RunWorker, std::cref(settings), std::cref(files), workerCount, std::ref(state));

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

    const OutputPlacement placement = OutputPlacementForBoxes(settings);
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
        if (state.skipped[processed]) {
            report.upToDate = true;
            report.outputName = update->RecordedOutput(processed);
            {
                // Workers need no wake-up for it: they pass over such files,
                // and are woken before a file they convert is waited for.
                std::lock_guard guard(state.lock);
                state.committed = processed + 1;
            }
            observer.FileFinished(report);
            ++processed;
            observer.SetFilesPosition(processed);
            observer.SetFileProgress(100);
            continue;
        }
        report.outputName = WantedOutputPath(placement, processed, report.sourcePath, outputFormat.extensions[0]);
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
        // An update runs with one output for each file (scripts' numbered
        // files are in place already, and not catalogued).
        if (update && report.outcome.pictures.size() == 1) {
            PassKillPoint("converted");
            const std::string temporaryName = report.outcome.pictures.front().path;
            const CatalogueUpdate::Placement placed = update->Commit(processed, temporaryName, report.outputName);
            UntrackTemporaryFile(pending.trackingHandles.front());
            if (!placed.failure.empty()) {
                std::remove(temporaryName.c_str());
                report.outcome = FailedOutcome(OutputWriteFailure(report.outputName, placed.failure));
            } else if (placed.upToDate) {
                report.upToDate = true;
                report.outcome.writtenFiles.clear();
                report.outcome.pictures.clear();
                report.outputName = placed.name;
            } else {
                report.outcome.writtenFiles = {placed.name};
                report.outcome.pictures.front().path = placed.name;
                report.outputName = placed.name;
                if (!placed.warning.empty())
                    report.outcome.messages.push_back("warning: " + placed.warning);
            }
        } else if (report.outcome.Produced()) {
            CommitOutputs(placement, pending, report);
        } else {
            report.outputName = FreeOutputName(report.outputName).Path();
            if (report.outcome.writeFailed)
                report.outcome.failureReason = OutputWriteFailure(report.outputName, report.outcome.failureReason);
        }
        FinishCommit(state, processed);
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
