#pragma once

#include <cstdint>
#include <vector>

// Little CMS's sRGB profile as ICC bytes, made once: what colour-managed
// outputs are in, for embedding.
const std::vector<std::uint8_t>& SrgbProfileBytes();
