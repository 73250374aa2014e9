#include "formats/ExifOrientation.h"

#include <cstring>

#include "formats/ExifTiffView.h"

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kExifIfdTag = 0x8769;
constexpr std::uint16_t kDateTimeOriginalTag = 0x9003;
constexpr std::uint16_t kAsciiType = 2;
constexpr std::uint16_t kShortType = 3;
constexpr std::uint16_t kLongType = 4;
// "YYYY:MM:DD HH:MM:SS" and its terminating NUL.
constexpr std::size_t kDateTimeLength = 19;

// Skips JPEG's "Exif\0\0" prefix when the payload starts with it.
ExifTiffView ViewWithoutPrefix(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint8_t kJpegPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
    const bool prefixed = data && size >= sizeof kJpegPrefix && std::memcmp(data, kJpegPrefix, sizeof kJpegPrefix) == 0;
    const std::size_t skip = prefixed ? sizeof kJpegPrefix : 0;
    return ExifTiffView(data + skip, size - skip);
}

// True for "YYYY:MM:DD HH:MM:SS" with digits in every place, and not the
// all-zero or blank value cameras write when their clock was never set.
bool IsDateTime(const char* text)
{
    static constexpr char kPattern[] = "0000:00:00 00:00:00";
    bool anyNonZero = false;
    for (std::size_t i = 0; i < kDateTimeLength; ++i) {
        if (kPattern[i] == '0') {
            if (text[i] < '0' || text[i] > '9')
                return false;
            anyNonZero = anyNonZero || text[i] != '0';
        } else if (text[i] != kPattern[i]) {
            return false;
        }
    }
    return anyNonZero;
}

std::uint8_t OrientationOf(const ExifTiffView& view)
{
    const std::uint8_t* entry = view.FindEntry(view.FirstIfdOffset(), kOrientationTag);
    // One SHORT, held in the first two bytes of the value field.
    if (!entry || view.Read16(entry + 2) != kShortType || view.Read32(entry + 4) != 1)
        return 1;
    const std::uint16_t value = view.Read16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<std::uint8_t>(value) : 1;
}

} // namespace

std::uint8_t ReadExifOrientation(const std::uint8_t* data, std::size_t size)
{
    return OrientationOf(ExifTiffView(data, size));
}

std::uint8_t ReadPrefixedExifOrientation(const std::uint8_t* data, std::size_t size)
{
    return OrientationOf(ViewWithoutPrefix(data, size));
}

std::string ReadPrefixedExifCaptureDate(const std::uint8_t* data, std::size_t size)
{
    const ExifTiffView view = ViewWithoutPrefix(data, size);
    const std::uint8_t* pointer = view.FindEntry(view.FirstIfdOffset(), kExifIfdTag);
    if (!pointer || view.Read32(pointer + 4) != 1)
        return {};
    const std::uint16_t pointerType = view.Read16(pointer + 2);
    // Some writers store the pointer as a LONG, a few as a SHORT.
    const std::uint32_t exifIfd = pointerType == kLongType    ? view.Read32(pointer + 8)
                                  : pointerType == kShortType ? view.Read16(pointer + 8)
                                                              : 0;
    const std::uint8_t* entry = exifIfd ? view.FindEntry(exifIfd, kDateTimeOriginalTag) : nullptr;
    if (!entry || view.Read16(entry + 2) != kAsciiType || view.Read32(entry + 4) < kDateTimeLength)
        return {};
    // Twenty bytes do not fit in the value field: it holds their offset.
    const auto* text = reinterpret_cast<const char*>(view.BytesAt(view.Read32(entry + 8), kDateTimeLength));
    return text && IsDateTime(text) ? std::string(text, kDateTimeLength) : std::string();
}
