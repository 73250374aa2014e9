#pragma once

#include <cstdint>
#include <string>

#include "formats/FormatTable.h"

// One normal output written for a source: where, in which format, its own
// size, and the box it was made for.
struct OutputPicture {
    std::string path;
    ImageFormatId format = ImageFormatId::Jpeg;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t boxWidth = 0;
    std::uint32_t boxHeight = 0;

    bool operator==(const OutputPicture&) const = default;
};
