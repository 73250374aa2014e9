/*
 * Spells each byte high half first, so 0x0F becomes "0f" and 16 bytes give 32 characters.
 */
#include "app/DigestHex.h"

std::string DigestHex(std::span<const std::uint8_t> digest)
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        text.push_back(kHexDigits[byte >> 4]);
        text.push_back(kHexDigits[byte & 0xF]);
    }
    return text;
}
