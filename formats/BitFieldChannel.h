#pragma once

#include <array>
#include <cstdint>

// One sample packed into a pixel value under a bit mask (BMP bit fields, the
// 5-5-5 pixels of BMP and TGA), widened to 8 bits. Narrow fields repeat their
// bits (5-bit 31 -> 255, 1-bit 1 -> 255); wide fields keep their top 8 bits.
class BitFieldChannel {
public:
    // No mask: the channel is absent and always reads 0.
    BitFieldChannel() = default;

    // False, leaving the channel unchanged, when the set bits of `mask` are
    // not one contiguous run. A zero mask makes the channel absent.
    bool SetMask(std::uint32_t mask);

    bool IsPresent() const { return bits != 0; }
    std::uint32_t Mask() const { return mask; }
    std::uint8_t Extract(std::uint32_t pixel) const;

private:
    std::uint32_t mask = 0;
    std::uint32_t shift = 0;
    std::uint32_t bits = 0;
    // The 8-bit value of every field value, for fields of up to 8 bits.
    std::array<std::uint8_t, 256> widened{};
};
