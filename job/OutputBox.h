#pragma once

#include <cstdint>

// One box the sizing mode in force makes an output for (--size WxH).
struct OutputBox {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const OutputBox&) const = default;
};
