#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// How many stored rows of `rowBytes` a reader converts per Read: about a
// megabyte of file (at least one row), so reads cost little and the block
// stays small.
std::uint32_t RowsPerBlock(std::size_t rowBytes);

// The bytes of a file, or of a block already in memory, handed out a stretch
// at a time, so a reader holds only the stretch it converts. A stretch of a
// memory block is the block itself; one of a file is read into a buffer the
// source keeps, valid until the next Read.
class BlockSource {
public:
    BlockSource(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    // Opens the file; IsOpen() tells, with the reason recorded as for
    // ReadFileBytes (cannot open, not a regular file, too large).
    explicit BlockSource(const std::string& path);
    ~BlockSource();
    BlockSource(const BlockSource&) = delete;
    BlockSource& operator=(const BlockSource&) = delete;

    bool IsOpen() const { return bytes_ != nullptr || descriptor_ >= 0; }
    std::uint64_t Size() const { return size_; }

    // Up to `count` bytes from `offset`: fewer where the source ends, or a
    // read fails.
    std::span<const std::uint8_t> Read(std::uint64_t offset, std::size_t count);
    // Copies up to `count` bytes from `offset` into `destination`, straight
    // from the file; returns how many arrived.
    std::size_t ReadInto(std::uint64_t offset, std::uint8_t* destination, std::size_t count);

private:
    const std::uint8_t* bytes_ = nullptr;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
    std::vector<std::uint8_t> buffer_;
};
