#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The CRC-32 of PNG chunks (reflected, polynomial 0xEDB88320, all-ones
// initial value and final complement). A chunk's CRC is Update(Update(0,
// type), data).
class Crc32 {
public:
    // Builds the 256-entry table.
    Crc32();

    // Continues the running CRC `crc` over `count` bytes.
    std::uint32_t Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) const;

private:
    std::array<std::uint32_t, 256> table{};
};
