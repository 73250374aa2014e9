/*
 * Works out a mask's shift, width and widening table once, so that reading a sample takes little
 * work per pixel.
 */
#include "formats/BitFieldChannel.h"

#include <bit>

bool BitFieldChannel::SetMask(std::uint32_t newMask)
{
    if (newMask == 0) {
        *this = BitFieldChannel();
        return true;
    }
    const std::uint32_t newShift = static_cast<std::uint32_t>(std::countr_zero(newMask));
    const std::uint32_t run = newMask >> newShift;
    // Adding 1 carries through an unbroken run: 111 & 1000 is 0, but 101 & 110 leaves 100. A full
    // 32-bit run wraps to 0 and passes.
    if ((run & (run + 1)) != 0) // not of the form 0...01...1
        return false;
    mask = newMask;
    shift = newShift;
    bits = static_cast<std::uint32_t>(std::popcount(run));
    if (bits <= 8) {
        for (std::uint32_t value = 0; value <= run; ++value) {
            std::uint32_t repeated = value;
            std::uint32_t filled = bits;
            // 5-bit 10001 becomes 1000110001; dropping the lowest 2 bits gives 10001100, or 140.
            while (filled < 8) {
                repeated = (repeated << bits) | value;
                filled += bits;
            }
            widened[value] = static_cast<std::uint8_t>(repeated >> (filled - 8));
        }
    }
    return true;
}

std::uint8_t BitFieldChannel::Extract(std::uint32_t pixel) const
{
    const std::uint32_t value = (pixel & mask) >> shift;
    return bits <= 8 ? widened[value] : static_cast<std::uint8_t>(value >> (bits - 8));
}
