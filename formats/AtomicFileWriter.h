#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/types.h>

// What Commit() does about an entry already at the target path.
enum class ExistingTarget {
    // Never replaced: the file takes the next free collision name.
    Kept,
    // Replaced in one rename, for files the caller owns by name (a desktop
    // thumbnail, a thumbnail cache entry); readers see the old file or the
    // new one, never a mix.
    Replaced,
};

// Makes a written file appear complete or not at all, and never in place of
// an existing entry: the data goes to a temporary file in the target's
// folder, which Commit() puts in place with CommitWithoutReplacing (the
// target, or its next free collision name when the target is taken; the
// sequence is the one of a ScopedCollisionName spelling the target). A
// writer that is destroyed without a successful Commit() removes the
// temporary file, so a failed write never leaves a truncated file behind.
// While it exists the temporary file is tracked for an interrupted run
// (formats/WriteInterruption.h); once writes are interrupted, Commit() fails.
// With ExistingTarget::Replaced, Commit() puts the file at the target path
// itself, over whatever entry is there. `permissions` replaces the mode a
// plain fopen would give (0666 less the umask).
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string targetPath, ExistingTarget existing = ExistingTarget::Kept,
                              std::optional<mode_t> permissions = std::nullopt);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // False when the temporary file could not be created (CannotOpen recorded).
    bool IsOpen() const { return stream != nullptr; }
    // The temporary file's stream, for writers that hand it to a library.
    std::FILE* Stream() { return stream; }
    // The temporary file's path, for libraries that open files by name; such a
    // writer calls CloseStream() first.
    const std::string& TemporaryPath() const { return temporaryPath; }
    void CloseStream();

    // Writes all bytes; false (and the failure recorded) on a short write.
    bool Write(const void* bytes, std::size_t count);
    // Lets Commit() put the file in place even once writes are interrupted,
    // for a file that records what an interrupted run did.
    void CommitAfterInterrupt() { commitAfterInterrupt = true; }
    // Flushes, closes and puts the file in place. False, with WriteFailed
    // recorded, when any write, the close or the move failed.
    bool Commit();

private:
    std::string targetPath;
    ExistingTarget existingTarget;
    std::string temporaryPath;
    std::FILE* stream = nullptr;
    int trackingHandle = -1;
    bool failed = false;
    // Why a Write() failed, for Commit() to say when the flush adds nothing.
    int writeError = 0;
    bool committed = false;
    bool commitAfterInterrupt = false;
};

// Where the last successful Commit() on this thread put its file: the target
// path, or a collision name when an entry of the target's name existed.
const std::string& LastCommittedPath();

// Test seam for a full disk: the streams of writers opened from now on
// accept `bytes` more bytes in all, then fail with ENOSPC. Negative: no limit.
void SetWriteSpaceForTesting(std::int64_t bytes);
