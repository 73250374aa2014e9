#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Bytes held in memory, given a path for a library that reads only named
// files: an anonymous file (memfd) opened through /proc/self/fd. It is gone
// when the object is.
class AnonymousFile {
public:
    // Copies `bytes`; on failure Path() is empty and the reason is recorded
    // as CannotOpen.
    AnonymousFile(const std::uint8_t* bytes, std::size_t size);
    ~AnonymousFile();
    AnonymousFile(const AnonymousFile&) = delete;
    AnonymousFile& operator=(const AnonymousFile&) = delete;

    const std::string& Path() const { return path_; }

private:
    int descriptor_ = -1;
    std::string path_;
};
