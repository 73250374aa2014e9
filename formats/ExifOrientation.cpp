#include "formats/ExifOrientation.h"

#include <cstring>

#include "formats/ByteOrder.h"

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kIfdEntrySize = 12;

} // namespace

std::uint8_t ReadExifOrientation(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < 8)
        return 1;
    bool bigEndian = false;
    if (data[0] == 'M' && data[1] == 'M')
        bigEndian = true;
    else if (data[0] != 'I' || data[1] != 'I')
        return 1;
    const auto read16 = [bigEndian](const std::uint8_t* p) { return bigEndian ? ReadBE16(p) : ReadLE16(p); };
    const auto read32 = [bigEndian](const std::uint8_t* p) { return bigEndian ? ReadBE32(p) : ReadLE32(p); };
    if (read16(data + 2) != 42)
        return 1;

    const std::uint32_t ifdOffset = read32(data + 4);
    if (ifdOffset > size || size - ifdOffset < 2)
        return 1;
    const std::uint16_t entryCount = read16(data + ifdOffset);
    // Entries past the end are not read: a cut IFD still gives the tags it holds.
    const std::size_t available = (size - ifdOffset - 2) / kIfdEntrySize;
    const std::size_t entries = entryCount < available ? entryCount : available;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* entry = data + ifdOffset + 2 + i * kIfdEntrySize;
        if (read16(entry) != kOrientationTag)
            continue;
        // One SHORT, held in the first two bytes of the value field.
        if (read16(entry + 2) != kShortType || read32(entry + 4) != 1)
            return 1;
        const std::uint16_t value = read16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<std::uint8_t>(value) : 1;
    }
    return 1;
}

std::uint8_t ReadPrefixedExifOrientation(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint8_t kJpegPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
    const bool prefixed = data && size >= sizeof kJpegPrefix && std::memcmp(data, kJpegPrefix, sizeof kJpegPrefix) == 0;
    const std::size_t skip = prefixed ? sizeof kJpegPrefix : 0;
    return ReadExifOrientation(data + skip, size - skip);
}
