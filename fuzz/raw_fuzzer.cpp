// The camera RAW reader: the embedded preview (decoded by the JPEG reader,
// or as a bitmap), then the full picture. LibRaw itself is the system's
// library, so coverage guides only through our side; AddressSanitizer still
// checks every allocation the library makes.
#include <cstddef>
#include <cstdint>

#include "formats/AnonymousFile.h"
#include "formats/ImageBounds.h"
#include "formats/Jpeg.h"
#include "formats/Raw.h"
#include "formats/RawFile.h"
#include "formats/WholeImageSink.h"
#include "fuzz/DecodedImageCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // As for the other readers: parsing, not filling memory.
    const ScopedImagePixelLimit limit(std::uint64_t{1} << 22);
    const AnonymousFile named(data, size);
    {
        RawFile file;
        if (file.Open(named.Path()) && file.UnpackPreview()) {
            if (file.PreviewKind() == RawPreviewKind::Jpeg) {
                const std::span<const std::uint8_t> jpeg = file.JpegPreview();
                TouchLastDecodedByte(DecodeJPEG(jpeg.data(), jpeg.size()));
            } else {
                TouchLastDecodedByte(
                    ReadWholeImage([&file](ImageRowSink& sink) { return file.ReadBitmapPreview(sink); }));
            }
        }
    }
    TouchLastDecodedByte(LoadRAW(named.Path()));
    return 0;
}
