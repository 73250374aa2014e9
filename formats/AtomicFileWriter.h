#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Makes a written file appear complete or not at all: the data goes to a
// temporary file in the target's folder, which Commit() renames into place.
// A writer that is destroyed without a successful Commit() removes the
// temporary file, so a failed write never leaves a truncated file behind and
// never touches an existing file of the target's name.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string targetPath);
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
    // Flushes, closes and renames into place. False, with WriteFailed
    // recorded, when any write, the close or the rename failed.
    bool Commit();

private:
    std::string targetPath;
    std::string temporaryPath;
    std::FILE* stream = nullptr;
    bool failed = false;
    bool committed = false;
};
