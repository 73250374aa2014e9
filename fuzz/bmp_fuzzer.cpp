/*
 * Decodes arbitrary bytes as a BMP file and touches the result's last byte.
 */
#include <cstddef>
#include <cstdint>

#include "formats/Bmp.h"
#include "fuzz/DecodedImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TouchLastDecodedByte(DecodeBMP(data, size));
    return 0;
}
