#pragma once

#include <cstddef>
#include <cstdint>

// Bounds-checked reading of a TIFF-structured Exif payload (the bytes after
// JPEG's "Exif\0\0" prefix): its byte order, its IFDs and their entries.
// Nothing is read outside [data, data + size).
class ExifTiffView {
public:
    ExifTiffView(const std::uint8_t* data, std::size_t size);

    // False when the payload has no valid TIFF header.
    bool IsValid() const { return valid; }
    // The offset of IFD0 (0 when the payload is not valid).
    std::uint32_t FirstIfdOffset() const;
    // The 12-byte entry of `tag` in the IFD at `ifdOffset`, or null. Entries
    // past the payload's end are not read: a cut IFD still gives the tags it holds.
    const std::uint8_t* FindEntry(std::uint32_t ifdOffset, std::uint16_t tag) const;
    // `count` bytes at `offset`, or null when they are not all inside.
    const std::uint8_t* BytesAt(std::uint32_t offset, std::size_t count) const;

    std::uint16_t Read16(const std::uint8_t* at) const;
    std::uint32_t Read32(const std::uint8_t* at) const;

private:
    const std::uint8_t* data;
    std::size_t size;
    bool bigEndian = false;
    bool valid = false;
};
