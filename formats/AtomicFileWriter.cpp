/*
 * Collects a file's bytes in a temporary file beside the target and gives it its final name only
 * once they have all been written. The constructor creates and tracks the temporary file, Write()
 * or a library fills it through a stdio stream whose cookie is the bare descriptor, and Commit()
 * flushes, closes and moves it. A failure sticks in `failed`, so one bad write makes a later
 * Commit() refuse. The last committed path is kept per thread, while the test limit on write space
 * is shared by all threads.
 */
#include "formats/AtomicFileWriter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "formats/CodecStatus.h"
#include "formats/NoReplaceCommit.h"
#include "formats/ScopedCommitStep.h"
#include "formats/ScopedCollisionName.h"
#include "formats/WriteInterruption.h"

namespace {

// Per thread, so that commits on parallel threads do not overwrite each other's answer.
thread_local std::string lastCommittedPath;
std::atomic<bool> writeSpaceLimited{false};
std::atomic<std::int64_t> writeSpace{0};

// Permissions a plain fopen would give: 0666 less the process's umask, read
// once (umask can only be read by setting it).
mode_t NewFileMode()
{
    // The language lets one thread initialise a local static while others wait, so the pair of
    // umask calls runs once. A umask of 027 gives 0640.
    static const mode_t mode = [] {
        const mode_t mask = umask(022);
        umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

std::string TemporaryPattern(const std::string& target)
{
    // The same folder keeps the later rename within one directory. "out/a.png" gives
    // "out/.a.png.partial-XXXXXX" and a bare "a.png" gives ".a.png.partial-XXXXXX".
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + ".partial-XXXXXX";
}

bool IsLackOfSpace(int error) { return error == ENOSPC || error == EDQUOT; }

// The writers' streams write through here, so that a full disk is noticed
// also when a library (libjpeg, libpng) only reports its own words for the
// failed write. Under SetWriteSpaceForTesting the streams share the space left.
ssize_t WriteNotingSpace(void* cookie, const char* bytes, std::size_t count)
{
    const int descriptor = static_cast<int>(reinterpret_cast<std::intptr_t>(cookie));
    const auto wanted = static_cast<std::int64_t>(count);
    // fetch_sub returns the value before the subtraction, so parallel writers claim separate
    // shares. With 100 left, a write of 60 passes and leaves 40; the next 60 sees 40 and is
    // refused, but is subtracted all the same, so the space stays used up.
    if (writeSpaceLimited.load() && writeSpace.fetch_sub(wanted) < wanted) {
        errno = ENOSPC;
        NoteDiskFull();
        return -1;
    }
    // A file system that fills takes part of the bytes first; only the next
    // write says why, and stdio would take the short count as a failure
    // without a reason.
    std::size_t done = 0;
    while (done < count) {
        const ssize_t written = write(descriptor, bytes + done, count - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            if (IsLackOfSpace(errno))
                NoteDiskFull();
            return done > 0 ? static_cast<ssize_t>(done) : -1;
        }
        done += static_cast<std::size_t>(written);
    }
    return static_cast<ssize_t>(count);
}

int CloseDescriptor(void* cookie)
{
    return close(static_cast<int>(reinterpret_cast<std::intptr_t>(cookie)));
}

std::FILE* OpenStream(int descriptor)
{
    // Without a seek function fseek on the stream fails, so a library given it must write front to
    // back. Closing the stream closes the descriptor too.
    cookie_io_functions_t functions{nullptr, WriteNotingSpace, nullptr, CloseDescriptor};
    return fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor)), "wb", functions);
}

} // namespace

AtomicFileWriter::AtomicFileWriter(std::string target, ExistingTarget existing, std::optional<mode_t> permissions)
    : targetPath(std::move(target)), existingTarget(existing)
{
    std::string pattern = TemporaryPattern(targetPath);
    // mkostemp writes the name it chose over the X's, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int descriptor = mkostemp(buffer.data(), O_CLOEXEC);
    if (descriptor < 0) {
        if (IsLackOfSpace(errno))
            NoteDiskFull();
        SetCodecFailure(CodecStatus::CannotOpen, std::string("cannot create file: ") + std::strerror(errno));
        return;
    }
    temporaryPath = buffer.data();
    trackingHandle = TrackTemporaryFile(temporaryPath.c_str());
    // mkostemp creates the file with mode 0600, and fchmod ignores the umask, so NewFileMode() has
    // already taken it off.
    fchmod(descriptor, permissions.value_or(NewFileMode()));
    stream = OpenStream(descriptor);
    if (!stream) {
        // No stream owns the descriptor yet, so it is closed by hand.
        close(descriptor);
        unlink(temporaryPath.c_str());
        UntrackTemporaryFile(trackingHandle);
        // An empty path marks a writer without a file: Commit() returns false and the destructor
        // unlinks nothing.
        temporaryPath.clear();
        SetCodecFailure(CodecStatus::CannotOpen, "cannot create file");
    }
}

AtomicFileWriter::~AtomicFileWriter()
{
    CloseStream();
    if (!committed && !temporaryPath.empty())
        unlink(temporaryPath.c_str());
    UntrackTemporaryFile(trackingHandle);
}

void AtomicFileWriter::CloseStream()
{
    // fclose writes out what stdio still buffers, so its failure counts as a failed write.
    if (stream && std::fclose(stream) != 0)
        failed = true;
    stream = nullptr;
}

bool AtomicFileWriter::Write(const void* bytes, std::size_t count)
{
    if (!stream || failed)
        return false;
    // fwrite may only fill the buffer, so a full disk can show up some calls later, or not until
    // Commit() flushes.
    if (count && std::fwrite(bytes, 1, count, stream) != count) {
        failed = true;
        writeError = errno;
        SetCodecFailure(CodecStatus::WriteFailed, std::string("write failed: ") + std::strerror(errno));
        return false;
    }
    return true;
}

bool AtomicFileWriter::Commit()
{
    if (temporaryPath.empty())
        return false;
    // Cleared so that a nonzero value after the flush is not left over from earlier work. It is
    // read before CloseStream(), which may change it.
    errno = 0;
    if (stream && std::fflush(stream) != 0)
        failed = true;
    const int flushError = errno ? errno : writeError;
    CloseStream();
    if (failed) {
        SetCodecFailure(CodecStatus::WriteFailed, flushError ? std::string("write failed: ") + std::strerror(flushError)
                                                             : std::string("write failed"));
        return false;
    }
    ScopedCommitStep::RunOn(temporaryPath);
    if (WritesInterrupted() && !commitAfterInterrupt) {
        SetCodecFailure(CodecStatus::WriteFailed, "interrupted");
        return false;
    }
    std::string failure;
    std::string placed;
    if (existingTarget == ExistingTarget::Kept) {
        placed = CommitWithoutReplacing(temporaryPath, ScopedCollisionName::Of(targetPath), failure);
    } else if (std::rename(temporaryPath.c_str(), targetPath.c_str()) == 0) {
        placed = targetPath;
    } else {
        failure = std::string("cannot put the file in place: ") + std::strerror(errno);
    }
    // An empty `placed` means failure for both ways of moving the file.
    if (placed.empty()) {
        SetCodecFailure(CodecStatus::WriteFailed, failure);
        return false;
    }
    committed = true;
    lastCommittedPath = std::move(placed);
    return true;
}

const std::string& LastCommittedPath()
{
    return lastCommittedPath;
}

void SetWriteSpaceForTesting(std::int64_t bytes)
{
    writeSpace.store(bytes);
    // Set after the amount, so a writer that sees the limit switched on also sees how much is
    // left.
    writeSpaceLimited.store(bytes >= 0);
}
