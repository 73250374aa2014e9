/*
 * Reads the TIFF header once in the constructor, then answers lookups straight from the caller's
 * buffer, which is not copied and must outlive the view. FindEntry and BytesAt check offsets
 * against the size; Read16 and Read32 check nothing, so hand them only pointers already known to
 * be inside.
 */
#include "formats/ExifTiffView.h"

#include "formats/ByteOrder.h"

namespace {
constexpr std::size_t kIfdEntrySize = 12;
} // namespace

ExifTiffView::ExifTiffView(const std::uint8_t* bytes, std::size_t byteCount) : data(bytes), size(byteCount)
{
    if (!data || size < 8)
        return;
    if (data[0] == 'M' && data[1] == 'M')
        bigEndian = true;
    else if (data[0] != 'I' || data[1] != 'I')
        return;
    valid = Read16(data + 2) == 42;
}

std::uint32_t ExifTiffView::FirstIfdOffset() const
{
    return valid ? Read32(data + 4) : 0;
}

const std::uint8_t* ExifTiffView::FindEntry(std::uint32_t ifdOffset, std::uint16_t tag) const
{
    // Testing ifdOffset > size first keeps the unsigned subtraction from wrapping.
    if (!valid || ifdOffset > size || size - ifdOffset < 2)
        return nullptr;
    const std::uint16_t entryCount = Read16(data + ifdOffset);
    // With size 40 and ifdOffset 8, 30 bytes follow the count, so at most two entries are
    // searched, whatever the count claims.
    const std::size_t available = (size - ifdOffset - 2) / kIfdEntrySize;
    const std::size_t entries = entryCount < available ? entryCount : available;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* entry = data + ifdOffset + 2 + i * kIfdEntrySize;
        if (Read16(entry) == tag)
            return entry;
    }
    return nullptr;
}

const std::uint8_t* ExifTiffView::BytesAt(std::uint32_t offset, std::size_t count) const
{
    if (!valid || offset > size || size - offset < count)
        return nullptr;
    return data + offset;
}

std::uint16_t ExifTiffView::Read16(const std::uint8_t* at) const
{
    return bigEndian ? ReadBE16(at) : ReadLE16(at);
}

std::uint32_t ExifTiffView::Read32(const std::uint8_t* at) const
{
    return bigEndian ? ReadBE32(at) : ReadLE32(at);
}
