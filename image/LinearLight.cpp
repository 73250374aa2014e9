/*
 * Fills the sRGB conversion tables by evaluating the transfer curves once per entry, so that
 * converting a sample later is a single lookup. The tables are built on first use and live until
 * the program ends, so the returned pointers stay valid.
 */
#include "image/LinearLight.h"

#include <array>
#include <cmath>

namespace {

double DecodeSrgb(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double EncodeSrgb(double linear)
{
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

struct Tables {
    std::array<std::uint16_t, 256> toLinear{};
    std::array<std::uint8_t, 65536> toSrgb{};

    Tables()
    {
        // Level 1 becomes 19.89, stored as 20, and entry 20 of toSrgb computes 1.005, which rounds
        // back to 1.
        for (int level = 0; level < 256; ++level)
            toLinear[level] = static_cast<std::uint16_t>(std::lround(DecodeSrgb(level / 255.0) * 65535.0));
        for (int value = 0; value < 65536; ++value)
            toSrgb[value] = static_cast<std::uint8_t>(std::lround(EncodeSrgb(value / 65535.0) * 255.0));
    }
};

// Apart, so that 8-bit pictures never pay for building it.
struct WideTable {
    std::array<std::uint16_t, 65536> toLinear{};

    WideTable()
    {
        for (int sample = 0; sample < 65536; ++sample)
            toLinear[sample] = static_cast<std::uint16_t>(std::lround(DecodeSrgb(sample / 65535.0) * 65535.0));
    }
};

const Tables& TheTables()
{
    // A function-local static is initialised once, even when several threads arrive together.
    static const Tables tables;
    return tables;
}

} // namespace

const std::uint16_t* SrgbToLinearTable() { return TheTables().toLinear.data(); }

const std::uint16_t* WideSrgbToLinearTable()
{
    static const WideTable table;
    return table.toLinear.data();
}

const std::uint8_t* LinearToSrgbTable() { return TheTables().toSrgb.data(); }
