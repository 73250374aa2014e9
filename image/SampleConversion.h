#pragma once

#include <cstdint>

// A filter's float result as a sample: below 0 gives 0, above 255 gives 255,
// anything else is truncated toward zero.
inline std::uint8_t ClampFloatToSample(float value)
{
    if (value < 0.0f)
        return 0;
    if (value > 255.0f)
        return 255;
    return static_cast<std::uint8_t>(value);
}
