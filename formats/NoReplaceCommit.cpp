/*
 * Gives a finished file its final name by building numbered candidates and trying to move it to
 * each in turn. A taken name advances the number, and any other error ends the search. The two
 * atomics are read on every attempt, so a test can step in before a move or force the link path.
 */
#include "formats/NoReplaceCommit.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

std::atomic<CommitRaceHook> raceHook{nullptr};
std::atomic<bool> commitByLink{false};

// Hard-links `to` to `from`'s file, then drops `from`: link() refuses an
// existing name just as RENAME_NOREPLACE does. 0 or an errno value.
int LinkWithoutReplacing(const char* from, const char* to)
{
    if (link(from, to) != 0)
        return errno;
    // Runs only once the new name exists, so the file is never without a name.
    unlink(from);
    return 0;
}

} // namespace

std::string CollisionCandidate(const std::string& name, std::uint64_t number)
{
    if (number == 0)
        return name;
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/photo" has no extension and becomes
    // "a.b/photo copy".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    if (number == 1)
        return stem + " copy" + extension;
    return stem + " copy " + std::to_string(number) + extension;
}

int MoveWithoutReplacing(const std::string& fromPath, const std::string& toPath)
{
    const char* from = fromPath.c_str();
    const char* to = toPath.c_str();
    if (!commitByLink.load(std::memory_order_relaxed)) {
        if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
            return 0;
        // EINVAL and ENOSYS: the file system or kernel has no such rename.
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
    }
    return LinkWithoutReplacing(from, to);
}

std::string CommitWithoutReplacing(const std::string& from, const CollisionName& wanted, std::string& failure)
{
    // Candidates below wanted.number are not tried: with number 2, "photo.jpg" starts at "photo
    // copy 2.jpg".
    for (std::uint64_t number = wanted.number;; ++number) {
        const std::string candidate = CollisionCandidate(wanted.plainName, number);
        if (const CommitRaceHook hook = raceHook.load())
            hook(candidate);
        const int error = MoveWithoutReplacing(from, candidate);
        if (error == 0)
            return candidate;
        // Only a taken name is cured by another number; retrying after a lasting error would loop
        // without end.
        if (error != EEXIST) {
            failure = std::string("cannot put the file in place: ") + std::strerror(error);
            return {};
        }
    }
}

void SetCommitRaceHookForTesting(CommitRaceHook hook)
{
    raceHook.store(hook);
}

void SetCommitByLinkForTesting(bool on)
{
    commitByLink.store(on);
}
