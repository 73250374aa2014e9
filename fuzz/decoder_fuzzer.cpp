// One libFuzzer target per reader, all built from this file: the build names
// the decoder through PLAVENOR_FUZZ_HEADER and PLAVENOR_FUZZ_DECODER.
#include <cstddef>
#include <cstdint>

#include PLAVENOR_FUZZ_HEADER
#include "fuzz/DecodedImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TouchLastDecodedByte(PLAVENOR_FUZZ_DECODER(data, size));
    return 0;
}
