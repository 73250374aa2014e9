#include <cstddef>
#include <cstdint>

#include "formats/Bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LoadedImage image = DecodeBMP(data, size);
    if (image) {
        // Touch the last byte: a buffer shorter than its declared size shows up here.
        volatile std::uint8_t last =
            image.pixels[std::size_t{image.width} * image.height * (image.bitsPerPixel / 8) - 1];
        (void)last;
    }
    return 0;
}
