/*
 * Decodes arbitrary bytes as a TGA file and touches the result's last byte.
 */
#include <cstddef>
#include <cstdint>

#include "formats/Tga.h"
#include "fuzz/DecodedImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TouchLastDecodedByte(DecodeTGA(data, size));
    return 0;
}
