#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Walks a file like MemoryReader walks a block: reads and skips stop at the
// end of the file, so chunk heads can be followed without loading the data.
class FileReader {
public:
    explicit FileReader(const std::string& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // False when the file could not be opened or is not a regular file.
    bool IsOpen() const { return stream != nullptr; }

    // Reads up to `count` bytes; returns how many arrived.
    std::uint32_t Read(std::uint8_t* destination, std::uint32_t count);
    // Moves on by `count`, stopping at the end of the file.
    void Skip(std::uint32_t count);

    bool AtEnd() const { return position >= size; }
    std::uint64_t Position() const { return position; }
    std::uint64_t Remaining() const { return position < size ? size - position : 0; }

private:
    std::FILE* stream = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
};
