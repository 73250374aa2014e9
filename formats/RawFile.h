#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "formats/ImageRowSink.h"

// The preview a camera stores in its RAW file, as LibRaw finds it: the
// largest of them.
enum class RawPreviewKind { None, Jpeg, Bitmap };

// One camera RAW file opened by LibRaw (its C API, the library opened on
// first use), owning the library's handle. Every failure is recorded as the
// codec failure in the shared vocabulary, with LibRaw's own words.
//
// Before anything is allocated for pixels, the picture bound
// (ImagePixelLimit) applies to the declared sizes, and LibRaw's own memory
// limit follows the same bound.
class RawFile {
public:
    RawFile();
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // Reads the header of the file at `path`; false, with the reason
    // recorded, when LibRaw does not take it or its declared size is above
    // the bound. LibRaw reads the file as it needs it. (Its reader of memory
    // buffers is not used: in 0.20 it crashes on damaged files its file
    // reader refuses, such as a CFA pattern pointing past the end.)
    bool Open(const std::string& path);

    // The picture as stored, before its orientation is applied.
    std::uint32_t Width() const;
    std::uint32_t Height() const;
    // How the stored picture is shown, as an Exif orientation (1-8).
    std::uint8_t Orientation() const;
    // A sensor without colour filters: pictures come as grey.
    bool Monochrome() const;

    // The size of the largest preview, as the file declares it; 0 x 0 when
    // it has none.
    std::uint32_t PreviewWidth() const;
    std::uint32_t PreviewHeight() const;
    // Reads that preview, after checking its size against the bound; false,
    // with the reason recorded, when it cannot. Its kind is known from then.
    bool UnpackPreview();
    RawPreviewKind PreviewKind() const;

    // Hands `sink` the full picture as LibRaw develops it by default
    // (camera white balance, sRGB, 8 bits per sample, its highlight and
    // gamma defaults), unturned, with the file's orientation in the header:
    // R G B (grey for monochrome sensors), top row first. With `halfSize`
    // each 2 x 2 cell of the sensor gives one pixel, without demosaicing:
    // half the size and several times faster. False, with the reason
    // recorded, when the file cannot be developed.
    bool DevelopPicture(bool halfSize, ImageRowSink& sink);

    // The unpacked JPEG preview's bytes, valid while this object lives.
    std::span<const std::uint8_t> JpegPreview() const;
    // Hands `sink` the unpacked bitmap preview as R G B, with the file's
    // orientation.
    bool ReadBitmapPreview(ImageRowSink& sink);

private:
    // LibRaw's handle, whose type is an unnamed struct the header cannot
    // declare ahead.
    struct Handle;
    std::unique_ptr<Handle> handle_;
    // Read on opening: developing the picture unturned resets LibRaw's own.
    std::uint8_t orientation_ = 1;
};

// The allocation cap LibRaw is given, in MiB: the working picture (four
// 16-bit samples a pixel) of the pixel bound on this thread
// (ImagePixelLimit), at most the library's own default of 2 GiB.
unsigned RawMemoryLimitMiB();

// The loaded library's version ("0.20.2"); null when it cannot be loaded.
const char* RawLibraryVersion();
