#pragma once

// What an interrupted run needs from the writers: once writes are
// interrupted no written file is put in place any more, and the temporary
// files in flight can be removed from a signal handler. Every function here
// is async-signal-safe.

// From now on every commit refuses, so the files in flight end without output.
void InterruptWrites() noexcept;
bool WritesInterrupted() noexcept;

// Keeps `path` (relative to the working directory, which must not change
// while it is tracked) where RemoveTrackedTemporaryFiles reaches it. Returns
// a handle for UntrackTemporaryFile, or -1 when it could not be kept (a path
// too long, or more files in flight than there are places).
int TrackTemporaryFile(const char* path) noexcept;
void UntrackTemporaryFile(int handle) noexcept;
// Unlinks every tracked file; for a handler that ends the process at once.
void RemoveTrackedTemporaryFiles() noexcept;
