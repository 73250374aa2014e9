/*
 * Advances the CRC a byte at a time through a table built once per object.
 */
#include "formats/Crc32.h"

namespace {
constexpr std::uint32_t kPolynomial = 0xEDB88320u;
}

Crc32::Crc32()
{
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t value = n;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? kPolynomial ^ (value >> 1) : value >> 1;
        table[n] = value;
    }
}

std::uint32_t Crc32::Update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) const
{
    // Undoes the previous call's final complement, so calls chain; a starting 0 becomes all ones.
    std::uint32_t value = ~crc;
    for (std::size_t i = 0; i < count; ++i)
        value = table[(value ^ bytes[i]) & 0xFFu] ^ (value >> 8);
    return ~value;
}
