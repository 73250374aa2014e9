// One libFuzzer target per reader, all built from this file: the build names
// the decoder through PLAVENOR_FUZZ_HEADER and PLAVENOR_FUZZ_DECODER.
#include <cstddef>
#include <cstdint>

#include PLAVENOR_FUZZ_HEADER
#include "formats/ImageBounds.h"
#include "fuzz/DecodedImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A few bytes may declare a picture of hundreds of megapixels that the
    // reader legitimately fills (end-of-data, run-length skips); a lower bound
    // keeps the fuzzer on parsing instead of on filling memory.
    const ScopedImagePixelLimit limit(std::uint64_t{1} << 22);
    TouchLastDecodedByte(PLAVENOR_FUZZ_DECODER(data, size));
    return 0;
}
