#pragma once

// Hand-built PNG files for tests. CRCs and compression come from zlib itself,
// so nothing of the codec under test goes into the files.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace png_test {

using Bytes = std::vector<std::uint8_t>;

inline void AppendBE32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One chunk: length, type, data and CRC (its last byte flipped when `damageCrc`).
inline Bytes Chunk(std::string_view type, const Bytes& data = {}, bool damageCrc = false)
{
    Bytes out;
    AppendBE32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    if (!data.empty()) // zlib answers its initial value for a null buffer
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    AppendBE32(out, static_cast<std::uint32_t>(crc) ^ (damageCrc ? 1u : 0u));
    return out;
}

inline Bytes HeaderData(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth, std::uint8_t colourType,
                        std::uint8_t interlace = 0, std::uint8_t compression = 0, std::uint8_t filter = 0)
{
    Bytes data;
    AppendBE32(data, width);
    AppendBE32(data, height);
    data.insert(data.end(), {bitDepth, colourType, compression, filter, interlace});
    return data;
}

inline Bytes Compress(const Bytes& raw)
{
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(length);
    if (compress2(out.data(), &length, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(length);
    return out;
}

// Rows given top row first, each prefixed with filter type `filter` as is.
inline Bytes FilteredRows(const std::vector<Bytes>& rows, std::uint8_t filter = 0)
{
    Bytes out;
    for (const Bytes& row : rows) {
        out.push_back(filter);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The signature followed by the chunks in order.
inline Bytes File(std::initializer_list<Bytes> chunks)
{
    Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const Bytes& chunk : chunks)
        out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// A whole file: IHDR, one IDAT holding `filtered` deflated, IEND.
inline Bytes SimpleFile(const Bytes& header, const Bytes& filtered)
{
    return File({Chunk("IHDR", header), Chunk("IDAT", Compress(filtered)), Chunk("IEND")});
}

} // namespace png_test
