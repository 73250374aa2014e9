/*
 * Tells camera RAW files by their bytes, in two ways. HasRawSignature compares a caller's buffer
 * with fixed signatures and touches no file; IsRawTiffFile opens the file and follows the TIFF
 * header to the first directory, looking for the DNG version tag. A file that cannot be opened or
 * read that far counts as not RAW.
 */
#include "formats/RawSignature.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::uint16_t kDngVersionTag = 50706;
// Far more entries than any first directory holds; a damaged count stops here.
constexpr std::uint32_t kMaxDirectoryEntries = 4096;

bool StartsWith(const std::uint8_t* head, std::size_t size, const char* signature, std::size_t length)
{
    return size >= length && std::memcmp(head, signature, length) == 0;
}

using FileHandle = std::unique_ptr<std::FILE, decltype([](std::FILE* file) { std::fclose(file); })>;

bool ReadAt(std::FILE* file, long offset, std::uint8_t* buffer, std::size_t count)
{
    return std::fseek(file, offset, SEEK_SET) == 0 && std::fread(buffer, 1, count, file) == count;
}

} // namespace

bool HasRawSignature(const std::uint8_t* head, std::size_t size)
{
    if (size >= 12 && std::memcmp(head + 4, "ftypcrx ", 8) == 0)
        return true;
    for (const char* signature : {"IIRO", "IIRS", "MMOR", "FOVb"})
        if (StartsWith(head, size, signature, 4))
            return true;
    // The lengths are passed because two of these signatures contain a zero byte, where strlen
    // would stop.
    return StartsWith(head, size, "FUJIFILMCCD-RAW", 15) || StartsWith(head, size, "IIU\0", 4) ||
           StartsWith(head, size, "\0MRM", 4);
}

bool IsRawTiffFile(const std::string& path)
{
    FileHandle file(std::fopen(path.c_str(), "rb"));
    std::uint8_t header[12];
    if (!file || !ReadAt(file.get(), 0, header, sizeof header))
        return false;
    const bool little = header[0] == 'I';
    if (std::memcmp(header + 8, "CR", 2) == 0 && little)
        return true;
    // Reads a number in the file's byte order: bytes 12 C6 in a little-endian file give 0xC612,
    // which is 50706.
    auto value = [little](const std::uint8_t* bytes, int count) {
        std::uint32_t result = 0;
        for (int i = 0; i < count; ++i)
            result |= std::uint32_t{bytes[little ? i : count - 1 - i]} << (8 * i);
        return result;
    };
    const std::uint32_t directory = value(header + 4, 4);
    std::uint8_t countBytes[2];
    // fseek takes a long, which may have 32 bits, so larger offsets are refused before the cast.
    if (directory > 0x7FFFFFFF || !ReadAt(file.get(), static_cast<long>(directory), countBytes, 2))
        return false;
    const std::uint32_t count = std::min(value(countBytes, 2), kMaxDirectoryEntries);
    std::vector<std::uint8_t> entries(std::size_t{count} * 12);
    // Reading goes on right after the count. A directory cut short is still searched, as far as
    // whole 12-byte entries were read.
    const std::size_t got = std::fread(entries.data(), 1, entries.size(), file.get());
    for (std::size_t at = 0; at + 12 <= got; at += 12)
        if (value(entries.data() + at, 2) == kDngVersionTag)
            return true;
    return false;
}
