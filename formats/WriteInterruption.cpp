#include "formats/WriteInterruption.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

std::atomic<bool> interrupted{false};

// A fixed table, never allocated or locked, so a signal handler may read it.
enum SlotState : int { Free, Filling, Tracked };
struct TrackedFile {
    std::atomic<int> state{Free};
    char path[PATH_MAX]{};
};
// Enough for the most jobs a run may have, each with a file being written
// and one waiting for its turn to be put in place. Zero-initialised at
// compile time, so starting a run touches none of its pages.
constinit std::array<TrackedFile, 600> trackedFiles{};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "signal handlers may only touch lock-free atomics");

} // namespace

void InterruptWrites() noexcept
{
    interrupted.store(true);
}

bool WritesInterrupted() noexcept
{
    return interrupted.load();
}

int TrackTemporaryFile(const char* path) noexcept
{
    const std::size_t length = std::strlen(path);
    if (length >= PATH_MAX)
        return -1;
    for (std::size_t i = 0; i < trackedFiles.size(); ++i) {
        int expected = Free;
        if (!trackedFiles[i].state.compare_exchange_strong(expected, Filling))
            continue;
        std::memcpy(trackedFiles[i].path, path, length + 1);
        trackedFiles[i].state.store(Tracked);
        return static_cast<int>(i);
    }
    return -1;
}

void UntrackTemporaryFile(int handle) noexcept
{
    if (handle >= 0 && static_cast<std::size_t>(handle) < trackedFiles.size())
        trackedFiles[static_cast<std::size_t>(handle)].state.store(Free);
}

void RemoveTrackedTemporaryFiles() noexcept
{
    for (TrackedFile& file : trackedFiles)
        if (file.state.load() == Tracked)
            unlink(file.path);
}
