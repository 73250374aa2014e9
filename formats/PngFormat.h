#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

// What the PNG reader and writer share: the signature, the IHDR record, the
// colour types and the Paeth predictor.

inline constexpr std::array<std::uint8_t, 8> kPNGSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Bytes of a chunk's length and type, and of its CRC.
inline constexpr std::uint32_t kPNGChunkHeadSize = 8;
inline constexpr std::uint32_t kPNGChunkCrcSize = 4;
inline constexpr std::uint32_t kPNGHeaderDataSize = 13;
// The largest chunk length a PNG file may declare.
inline constexpr std::uint32_t kPNGMaxChunkLength = 0x7FFFFFFFu;

enum PNGColourType : std::uint8_t {
    kPNGGrey = 0,
    kPNGRGB = 2,
    kPNGPalette = 3,
    kPNGGreyAlpha = 4,
    kPNGRGBA = 6,
};

// The IHDR chunk's fields, width and height in host order.
struct PNGHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t colourType = 0;
    std::uint8_t compression = 0;
    std::uint8_t filter = 0;
    std::uint8_t interlace = 0;
};

// The byte predicted from the left (a), upper (b) and upper-left (c)
// neighbours; ties go to a, then b.
inline std::uint8_t PaethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}
