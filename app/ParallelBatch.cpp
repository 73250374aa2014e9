#include "app/ParallelBatch.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "app/BatchDriver.h"
#include "app/ConversionFailure.h"
#include "app/OutputName.h"
#include "app/OutputPath.h"
#include "formats/FormatTable.h"
#include "job/Resize.h"

namespace {

struct PendingFile {
    bool finished = false;
    std::string temporaryName;
    ConversionOutcome outcome;
};

// Shared between the committing thread and the workers; guarded by `lock`.
struct ParallelState {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<PendingFile> pending;
    std::size_t nextToTake = 0;
    std::size_t committed = 0;
    bool stopping = false;
};

// Hidden and unique to this process and file, in the output's folder so
// that committing is a rename within one file system.
std::string TemporaryOutputName(const std::string& folder, std::size_t index, const char* extension)
{
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    return prefix + ".plavenor-" + std::to_string(getpid()) + "-" + std::to_string(index) + "." + extension;
}

// Renames `from` to the first free output name for `wanted`, never replacing
// an entry that appeared meanwhile. Returns the name taken, or empty.
std::string CommitUnderFreeName(const std::string& from, const std::string& wanted, std::string& failure)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = FreeOutputName(wanted);
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
            return name;
        if (errno == EEXIST)
            continue;
        // File systems without RENAME_NOREPLACE: a plain rename after the check.
        if (errno == EINVAL && std::rename(from.c_str(), name.c_str()) == 0)
            return name;
        failure = std::string("cannot rename into place: ") + std::strerror(errno);
        return {};
    }
    failure = "no free output name";
    return {};
}

void RunWorker(const BatchSettings& settings, const std::vector<std::string>& files, const ImageFormat& outputFormat,
               unsigned workerCount, ParallelState& state)
{
    std::unique_ptr<CResize> job;
    std::string jobFailure;
    try {
        job = MakeResizeJob(settings);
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
                return state.stopping || state.nextToTake >= files.size() ||
                       state.nextToTake < state.committed + workerCount;
            });
            if (state.stopping || state.nextToTake >= files.size())
                return;
            index = state.nextToTake++;
        }
        PendingFile result;
        result.temporaryName =
            TemporaryOutputName(OutputFolderFor(settings.output, index), index, outputFormat.extensions[0]);
        if (job) {
            try {
                result.outcome = job->Process(files[index], result.temporaryName);
            } catch (...) {
                result.outcome = FailedOutcome(DescribeCurrentException());
            }
        } else {
            result.outcome = FailedOutcome(jobFailure);
        }
        result.finished = true;
        std::lock_guard guard(state.lock);
        state.pending[index] = std::move(result);
        state.changed.notify_all();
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
                if (state.pending[i].outcome.Produced())
                    std::remove(state.pending[i].temporaryName.c_str());
        }
    } stopper{state, workers};

    std::size_t processed = 0;
    for (; processed < files.size(); ++processed) {
        if (observer.StopRequested())
            break;
        observer.SetFileProgress(0);
        BatchFileReport report;
        report.index = processed;
        report.sourcePath = files[processed];
        report.outputName =
            WantedOutputPath(settings.output, processed, report.sourcePath, outputFormat.extensions[0]);
        {
            std::unique_lock guard(state.lock);
            state.changed.wait(guard, [&] { return state.pending[processed].finished; });
            report.outcome = std::move(state.pending[processed].outcome);
        }
        const std::string temporaryName = state.pending[processed].temporaryName;
        if (report.outcome.Produced()) {
            std::string failure;
            const std::string name = CommitUnderFreeName(temporaryName, report.outputName, failure);
            if (name.empty()) {
                std::remove(temporaryName.c_str());
                report.outcome = FailedOutcome(failure);
            } else {
                report.outcome.writtenFiles = {name};
            }
            report.outputName = name.empty() ? FreeOutputName(report.outputName) : name;
        } else {
            report.outputName = FreeOutputName(report.outputName);
        }
        {
            std::lock_guard guard(state.lock);
            state.committed = processed + 1;
            state.changed.notify_all();
        }
        observer.FileFinished(report);
        observer.SetFilesPosition(processed + 1);
        observer.SetFileProgress(100);
    }
    return processed;
}
