#pragma once

#include <cstdint>

// Walks a block of bytes in memory without ever reading past its end. Reads
// and skips are clamped to what is left, so a declared length that runs past
// the end of the block is harmless.
class MemoryReader {
public:
    MemoryReader(const std::uint8_t* block, std::uint32_t blockSize) : start(block), size(blockSize) {}

    // Copies the smaller of `count` and the bytes left into `destination` and
    // moves on by that much; returns how many bytes were copied.
    std::uint32_t Read(std::uint8_t* destination, std::uint32_t count);
    // Moves on by `count`, stopping at the end of the block.
    void Skip(std::uint32_t count);

    bool AtEnd() const { return position == size; }
    std::uint32_t Position() const { return position; }
    std::uint32_t Remaining() const { return size - position; }
    // The byte at the current position (the end of the block when AtEnd()).
    const std::uint8_t* Current() const { return start + position; }

private:
    const std::uint8_t* start;
    std::uint32_t size;
    std::uint32_t position = 0;
};
