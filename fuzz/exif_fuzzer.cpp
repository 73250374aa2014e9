// The Exif orientation parser on its own: any bytes, an answer from 1 to 8,
// never a read outside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "formats/ExifOrientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t orientation = ReadExifOrientation(data, size);
    if (orientation < 1 || orientation > 8)
        std::abort();
    return 0;
}
