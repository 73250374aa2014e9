/*
 * Walks the chunk list of a PNG read whole into memory, gathering intact tEXt entries into a map
 * that is handed back only once IEND is reached.
 */
#include "formats/PngTextChunks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/ByteOrder.h"
#include "formats/Crc32.h"
#include "formats/FileBytes.h"
#include "formats/PngFormat.h"

std::optional<std::map<std::string, std::string>> ReadPNGTextChunks(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes) || bytes.size() < kPNGSignature.size() ||
        !std::equal(kPNGSignature.begin(), kPNGSignature.end(), bytes.begin()))
        return std::nullopt;
    static const Crc32 crc;
    std::map<std::string, std::string> entries;
    std::size_t at = kPNGSignature.size();
    // `at` never passes the end, because the length check below bounds each step, so this
    // subtraction cannot wrap.
    while (bytes.size() - at >= kPNGChunkHeadSize + kPNGChunkCrcSize) {
        const std::uint32_t length = ReadBE32(&bytes[at]);
        const std::uint8_t* type = &bytes[at + 4];
        if (length > bytes.size() - at - kPNGChunkHeadSize - kPNGChunkCrcSize)
            return std::nullopt;
        const std::uint8_t* data = type + 4;
        // IEND ends the walk before its own CRC is looked at.
        if (std::memcmp(type, "IEND", 4) == 0)
            return entries;
        const bool intact = crc.Update(0, type, 4 + length) == ReadBE32(data + length);
        if (intact && std::memcmp(type, "tEXt", 4) == 0) {
            const auto* text = reinterpret_cast<const char*>(data);
            // The first NUL splits keyword from text: "Title\0abc", length 9, gives "Title" and
            // "abc". Without a NUL, or with an empty keyword, the chunk is skipped.
            const auto* separator = static_cast<const char*>(std::memchr(text, '\0', length));
            if (separator && separator != text)
                entries.emplace(std::string(text, separator), std::string(separator + 1, text + length));
        }
        at += kPNGChunkHeadSize + length + kPNGChunkCrcSize;
    }
    return std::nullopt;
}
