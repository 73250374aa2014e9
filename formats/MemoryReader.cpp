/*
 * Clamped moves keep the position at or below the size, so Remaining() cannot wrap.
 */
#include "formats/MemoryReader.h"

#include <algorithm>
#include <cstring>

std::uint32_t MemoryReader::Read(std::uint8_t* destination, std::uint32_t count)
{
    const std::uint32_t taken = std::min(count, Remaining());
    // memcpy needs valid pointers even for zero bytes.
    if (taken > 0)
        std::memcpy(destination, start + position, taken);
    position += taken;
    return taken;
}

void MemoryReader::Skip(std::uint32_t count) { position += std::min(count, Remaining()); }
