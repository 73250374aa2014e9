#include "formats/Tiff.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

#include <tiffio.h>

#include "formats/AtomicFileWriter.h"
#include "formats/FlipRows.h"
#include "formats/ImageBounds.h"
#include "formats/ProfileRowConverter.h"
#include "formats/ScopedProfileRowConverter.h"
#include "formats/WholeImageSink.h"
#include "image/Image.h"

// The RGBA interface packs R in the low byte of each 32-bit pixel, which is
// the byte order of the pixel buffer only on little-endian machines.
static_assert(std::endian::native == std::endian::little, "the TIFF reader expects a little-endian machine");

namespace {

// What libtiff reports about one handle. Filled from inside the library, so
// plain buffers: nothing on that path may throw.
struct TiffMessages {
    char error[256] = "";
    char warning[256] = "";

    // The first error, else the first warning, else `fallback`.
    std::string Reason(const char* fallback) const
    {
        return error[0] ? error : warning[0] ? warning : fallback;
    }
};

// Keeps the first message only: later ones tend to be consequences of it.
void KeepFirstMessage(char (&slot)[256], const char* format, va_list arguments)
{
    if (slot[0] == '\0')
        std::vsnprintf(slot, sizeof slot, format, arguments);
}

int RecordTiffError(TIFF*, void* messages, const char*, const char* format, va_list arguments)
{
    KeepFirstMessage(static_cast<TiffMessages*>(messages)->error, format, arguments);
    return 1; // handled: the process-wide handlers are not called
}

int RecordTiffWarning(TIFF*, void* messages, const char*, const char* format, va_list arguments)
{
    KeepFirstMessage(static_cast<TiffMessages*>(messages)->warning, format, arguments);
    return 1;
}

// The most samples per pixel read: colour, alpha and a few extra channels.
// More would only be skipped, after libtiff allocated room for them.
constexpr std::uint16_t kMaxSamplesPerPixel = 8;
constexpr std::uint16_t kMaxBitsPerSample = 16;

// The largest single allocation libtiff may make: one strip or tile of a
// picture at the size bound in the deepest layout read. Follows the bound a
// thread sets, as the header checks do.
std::uint64_t TiffAllocationCap()
{
    return ImagePixelLimitBytes(std::uint64_t{kMaxSamplesPerPixel} * (kMaxBitsPerSample / 8), INT64_MAX);
}

struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using TiffOptions = std::unique_ptr<TIFFOpenOptions, TiffOptionsFree>;

// Options that send one handle's messages to `messages` and cap its single
// allocations (libtiff copies them into the handle, so they may go once it
// is open). The process-wide
// handlers, which print to standard error, are switched off on first use for
// anything libtiff reports outside a handle.
TiffOptions RoutedOptions(TiffMessages& messages)
{
    static const bool processWideSilenced = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    static_cast<void>(processWideSilenced);
    TiffOptions options(TIFFOpenOptionsAlloc());
    if (!options)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), RecordTiffError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), RecordTiffWarning, &messages);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(TiffAllocationCap()));
    return options;
}

struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

// Opens the file at `path` for reading. Null, with the reason recorded, when
// the file cannot be opened or is not a TIFF.
TiffHandle OpenTiffFile(const std::string& path, TiffMessages& messages)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        SetCodecFailure(CodecStatus::CannotOpen, std::string("cannot open file: ") + std::strerror(errno));
        return nullptr;
    }
    // Read, not mapped: a mapped file stays resident as it is walked, which
    // costs the whole file in memory where a strip at a time is enough.
    TiffHandle tiff(TIFFFdOpenExt(descriptor, path.c_str(), "rm", RoutedOptions(messages).get()));
    if (!tiff) {
        // The descriptor becomes libtiff's only once a handle exists.
        close(descriptor);
        SetCodecFailure(CodecStatus::BadHeader, messages.Reason("not a TIFF file"));
    }
    return tiff;
}

// A file held in memory, read through libtiff's client interface.
struct TiffMemoryFile {
    const std::uint8_t* bytes;
    std::uint64_t size;
    std::uint64_t position;
};

tmsize_t ReadMemory(thandle_t handle, void* buffer, tmsize_t count)
{
    auto* file = static_cast<TiffMemoryFile*>(handle);
    if (count <= 0 || file->position >= file->size)
        return 0;
    const std::uint64_t available = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), file->size - file->position);
    std::memcpy(buffer, file->bytes + file->position, available);
    file->position += available;
    return static_cast<tmsize_t>(available);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<TiffMemoryFile*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->size : 0;
    // Backward moves arrive as wrapped unsigned offsets; the sum wraps back.
    file->position = base + offset;
    return file->position;
}

int CloseMemory(thandle_t) { return 0; }

toff_t SizeOfMemory(thandle_t handle) { return static_cast<TiffMemoryFile*>(handle)->size; }

// Ends the RGBA conversion however decoding leaves.
struct TiffRgbaReading {
    TIFFRGBAImage image{};
    bool begun = false;

    TiffRgbaReading() = default;
    TiffRgbaReading(const TiffRgbaReading&) = delete;
    TiffRgbaReading& operator=(const TiffRgbaReading&) = delete;
    ~TiffRgbaReading()
    {
        if (begun)
            TIFFRGBAImageEnd(&image);
    }
};

// The RGBA interface multiplies unassociated alpha into the colours as it
// converts them, through a table whose entry (alpha << 8 | value) holds the
// converted value. CImage keeps straight alpha, so the table becomes the
// identity.
void KeepAlphaUnassociated(TIFFRGBAImage& image)
{
    if (image.alpha != EXTRASAMPLE_UNASSALPHA || !image.UaToAa)
        return;
    for (unsigned alpha = 0; alpha < 256; ++alpha)
        for (unsigned value = 0; value < 256; ++value)
            image.UaToAa[alpha << 8 | value] = static_cast<std::uint8_t>(value);
}

// Associated alpha arrives premultiplied, as the file stores it; CImage
// keeps straight alpha. Fully transparent pixels stay black.
void UnpremultiplyAlpha(std::uint8_t* rgba, std::size_t pixelCount)
{
    for (std::size_t i = 0; i < pixelCount; ++i, rgba += 4) {
        const unsigned alpha = rgba[3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (int channel = 0; channel < 3; ++channel)
            rgba[channel] = static_cast<std::uint8_t>(std::min(255u, (rgba[channel] * 255u + alpha / 2) / alpha));
    }
}

// Refuses, with the reason recorded, sample layouts the reader does not
// take and strips or tiles that are larger than the cap or lie outside the
// file, before libtiff allocates anything for the pixels.
bool CheckTiffLayout(TIFF* tiff)
{
    std::uint16_t samples = 0;
    std::uint16_t bits = 0;
    std::uint16_t planar = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (samples == 0 || samples > kMaxSamplesPerPixel)
        return RefuseCall(CodecStatus::Unsupported, "TIFF with " + std::to_string(samples) +
                                                        " samples per pixel (at most " +
                                                        std::to_string(kMaxSamplesPerPixel) + " are read)");
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        return RefuseCall(CodecStatus::Unsupported,
                          "TIFF with " + std::to_string(bits) + " bits per sample (1, 2, 4, 8 or 16 are read)");
    if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE)
        return RefuseCall(CodecStatus::Unsupported, "TIFF planar configuration " + std::to_string(planar));

    const bool tiled = TIFFIsTiled(tiff);
    const char* piece = tiled ? "tile" : "strip";
    if (tiled) {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileLength = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
        if (std::uint64_t{tileWidth} * tileLength > ImagePixelLimit())
            return RefuseCall(CodecStatus::TooLarge, "TIFF tile of " + std::to_string(tileWidth) + " x " +
                                                         std::to_string(tileLength) + " pixels is too large");
    }
    const std::uint64_t pieceBytes = tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    if (pieceBytes == 0)
        return RefuseCall(CodecStatus::BadHeader, std::string("TIFF ") + piece + " size is invalid");
    if (pieceBytes > TiffAllocationCap())
        return RefuseCall(CodecStatus::TooLarge,
                          std::string("TIFF ") + piece + " of " + std::to_string(pieceBytes) + " bytes is too large");
    const std::uint64_t fileSize = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
    const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    for (std::uint32_t i = 0; i < pieces; ++i) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
        if (offset > fileSize || TIFFGetStrileByteCount(tiff, i) > fileSize - offset)
            return RefuseCall(CodecStatus::Truncated, std::string("TIFF ") + piece + " " + std::to_string(i) +
                                                          " lies past the end of the file");
    }
    return true;
}

// What the file says about showing its pixels: the Orientation tag (1 when
// absent or out of range) and the ICC profile (tag 34675).
PictureMetadata ReadTiffMetadata(TIFF* tiff)
{
    PictureMetadata metadata;
    std::uint16_t orientation = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    metadata.orientation = orientation >= 1 && orientation <= 8 ? static_cast<std::uint8_t>(orientation) : 1;
    std::uint32_t profileSize = 0;
    const void* profile = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile && profileSize > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(profile);
        metadata.iccProfile.assign(bytes, bytes + profileSize);
    }
    return metadata;
}

// The whole picture through the RGBA interface, for every layout the
// strip reader does not convert itself; handed to the sink whole.
bool StreamThroughRgbaInterface(TIFF* tiff, const TiffMessages& messages, ImageRowHeader header, ImageRowSink& sink)
{
    const std::uint32_t width = header.width;
    const std::uint32_t height = header.height;
    TiffRgbaReading reading;
    char refusal[1024] = "";
    if (!TIFFRGBAImageBegin(&reading.image, tiff, 0, refusal))
        return RefuseCall(CodecStatus::Unsupported, refusal[0] ? refusal : messages.Reason("unsupported TIFF image"));
    reading.begun = true;
    KeepAlphaUnassociated(reading.image);
    // The picture as stored, bottom row first: the interface would mirror
    // files tagged 2-8 by its own rule, but orientation is the pipeline's
    // business, the same for every format.
    reading.image.orientation = ORIENTATION_TOPLEFT;
    reading.image.req_orientation = ORIENTATION_BOTLEFT;

    auto pixels = AllocatePixels(width, height, 4);
    const std::size_t pixelCount = std::size_t{width} * height;
    // Rows a damaged strip leaves unconverted stay transparent black.
    std::memset(pixels.get(), 0, pixelCount * 4);
    if (!TIFFRGBAImageGet(&reading.image, reinterpret_cast<std::uint32_t*>(pixels.get()), width, height))
        return RefuseCall(CodecStatus::Corrupt, messages.Reason("cannot convert the TIFF image"));
    if (reading.image.alpha == EXTRASAMPLE_ASSOCALPHA)
        UnpremultiplyAlpha(pixels.get(), pixelCount);
    return sink.TakeWholePicture(std::move(header), std::move(pixels));
}

// Layouts whose decoded strips and tiles become R G B A here, as the RGBA
// interface would convert them.
enum class TiffDirectLayout { None, Grey, GreyAlpha, Rgb, Rgba, Palette };

struct TiffDirectReading {
    TiffDirectLayout layout = TiffDirectLayout::None;
    std::uint16_t samples = 0;
    bool associatedAlpha = false;
    std::array<std::array<std::uint8_t, 4>, 256> palette{};
    // The file's samples are 16-bit.
    bool deep = false;
    // ... and go to the sink as they are (after `profiled`, if any), for a
    // sink that takes them; otherwise they are cut to 8 bits.
    bool wideOutput = false;
    // Deep samples through the file's profile, before any cut to 8 bits.
    RowToSrgb profiled;

    std::size_t PixelBytes() const { return std::size_t{samples} * (deep ? 2 : 1); }
};

// Which layout the file has, of those converted directly: 8 bits per
// sample, contiguous, unsigned, a codec the library has, grey, RGB or
// palette, with at most one alpha sample. Rows go in stored order whatever
// the Orientation tag: turning is the pipeline's. 16 bits per sample, grey
// or RGB with unassociated alpha if any, are read directly for a sink that
// takes them whole (`wideSink`), and when a job that manages colour gave a
// converter that can use `profile`: converted there at 16 bits,
// linear-light shadows survive any cut to 8.
TiffDirectReading ChooseDirectLayout(TIFF* tiff, const std::vector<std::uint8_t>& profile, bool wideSink)
{
    TiffDirectReading reading;
    std::uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, format = 0, compression = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric))
        return reading;
    ProfileRowConverter* converter = CurrentProfileRowConverter();
    const bool profiled = converter && !profile.empty();
    reading.deep = bits == 16 && (profiled || wideSink);
    if ((bits != 8 && !reading.deep) || planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT ||
        compression == COMPRESSION_OJPEG || compression == COMPRESSION_JPEG ||
        !TIFFIsCODECConfigured(compression))
        return reading;
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    const bool oneAlpha =
        extraCount == 1 && (extra[0] == EXTRASAMPLE_UNASSALPHA || extra[0] == EXTRASAMPLE_ASSOCALPHA);
    reading.samples = samples;
    reading.associatedAlpha = oneAlpha && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1 && extraCount == 0)
        reading.layout = TiffDirectLayout::Grey;
    else if (photometric == PHOTOMETRIC_MINISBLACK && samples == 2 && oneAlpha)
        reading.layout = TiffDirectLayout::GreyAlpha;
    else if (photometric == PHOTOMETRIC_RGB && samples == 3 && extraCount == 0)
        reading.layout = TiffDirectLayout::Rgb;
    else if (photometric == PHOTOMETRIC_RGB && samples == 4 && oneAlpha)
        reading.layout = TiffDirectLayout::Rgba;
    else if (photometric == PHOTOMETRIC_PALETTE && samples == 1 && extraCount == 0) {
        std::uint16_t* red = nullptr;
        std::uint16_t* green = nullptr;
        std::uint16_t* blue = nullptr;
        if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue))
            return reading;
        // As the RGBA interface: a map with no entry above 255 holds 8-bit
        // values, any other 16-bit ones, of which the high byte counts.
        const bool eightBit = std::all_of(red, red + 256, [](std::uint16_t v) { return v < 256; }) &&
                              std::all_of(green, green + 256, [](std::uint16_t v) { return v < 256; }) &&
                              std::all_of(blue, blue + 256, [](std::uint16_t v) { return v < 256; });
        const auto value = [eightBit](std::uint16_t v) { return static_cast<std::uint8_t>(eightBit ? v : v >> 8); };
        for (std::size_t i = 0; i < 256; ++i)
            reading.palette[i] = {value(red[i]), value(green[i]), value(blue[i]), 255};
        reading.layout = TiffDirectLayout::Palette;
    }
    if (!reading.deep)
        return reading;
    if (reading.layout == TiffDirectLayout::Palette || reading.associatedAlpha) {
        reading.layout = TiffDirectLayout::None;
        return reading;
    }
    reading.wideOutput = wideSink;
    if (profiled)
        reading.profiled =
            converter->Wide16ToSrgb(profile, samples, std::endian::native == std::endian::big, wideSink);
    // A sink that takes only 8 bits gets deep rows read here through the
    // profile alone.
    if (!wideSink && !reading.profiled)
        reading.layout = TiffDirectLayout::None;
    return reading;
}

// One decoded row of `width` pixels of one-byte or two-byte samples to
// R G B A of the same samples.
template <class Sample>
void ConvertDirectRow(const TiffDirectReading& reading, const Sample* __restrict in, std::uint32_t width,
                      Sample* __restrict out)
{
    constexpr Sample opaque = std::numeric_limits<Sample>::max();
    switch (reading.layout) {
    case TiffDirectLayout::Grey:
        for (std::uint32_t x = 0; x < width; ++x, out += 4)
            out[0] = out[1] = out[2] = in[x], out[3] = opaque;
        break;
    case TiffDirectLayout::GreyAlpha:
        for (std::uint32_t x = 0; x < width; ++x, in += 2, out += 4)
            out[0] = out[1] = out[2] = in[0], out[3] = in[1];
        break;
    case TiffDirectLayout::Rgb:
        for (std::uint32_t x = 0; x < width; ++x, in += 3, out += 4)
            out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = opaque;
        break;
    case TiffDirectLayout::Rgba: std::memcpy(out, in, std::size_t{width} * 4 * sizeof(Sample)); break;
    case TiffDirectLayout::Palette:
        if constexpr (sizeof(Sample) == 1)
            for (std::uint32_t x = 0; x < width; ++x, out += 4)
                std::memcpy(out, reading.palette[in[x]].data(), 4);
        break;
    case TiffDirectLayout::None: break;
    }
}

// Decoded rows of strips or tile rows, `rows` of `rowBytes` each, to the sink.
void DeliverDirectRows(const TiffDirectReading& reading, const std::uint8_t* band, std::uint32_t rows,
                       std::size_t rowBytes, std::uint32_t width, ImageRowSink& sink)
{
    const std::size_t outSampleBytes = reading.wideOutput ? 2 : 1;
    std::vector<std::uint8_t> converted(reading.profiled ? std::size_t{width} * reading.samples * outSampleBytes : 0);
    for (std::uint32_t y = 0; y < rows; ++y) {
        std::uint8_t* out = sink.NextRow();
        const std::uint8_t* in = band + rowBytes * y;
        if (reading.profiled) {
            reading.profiled(in, width, converted.data());
            in = converted.data();
        }
        if (reading.wideOutput)
            ConvertDirectRow(reading, reinterpret_cast<const std::uint16_t*>(in), width,
                             reinterpret_cast<std::uint16_t*>(out));
        else
            ConvertDirectRow(reading, in, width, out);
        if (reading.associatedAlpha)
            UnpremultiplyAlpha(out, width);
        sink.RowDone();
    }
}

// Reads strip after strip; a strip the library cannot decode gives
// transparent black rows, as the RGBA interface leaves them.
void StreamStrips(TIFF* tiff, const TiffDirectReading& reading, std::uint32_t width, std::uint32_t height,
                  ImageRowSink& sink)
{
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height);
    const std::size_t rowBytes = std::size_t{width} * reading.PixelBytes();
    std::vector<std::uint8_t> band(rowBytes * rowsPerStrip);
    for (std::uint32_t top = 0, strip = 0; top < height; top += rowsPerStrip, ++strip) {
        const std::uint32_t rows = std::min(rowsPerStrip, height - top);
        const tmsize_t wanted = static_cast<tmsize_t>(rowBytes * rows);
        if (TIFFReadEncodedStrip(tiff, strip, band.data(), wanted) < wanted)
            std::memset(band.data(), 0, rowBytes * rows);
        DeliverDirectRows(reading, band.data(), rows, rowBytes, width, sink);
    }
}

// Reads a row of tiles at a time into a band as wide as the image.
void StreamTiles(TIFF* tiff, const TiffDirectReading& reading, std::uint32_t width, std::uint32_t height,
                 std::uint32_t tileWidth, std::uint32_t tileLength, ImageRowSink& sink)
{
    const std::size_t pixelBytes = reading.PixelBytes();
    const std::size_t rowBytes = std::size_t{width} * pixelBytes;
    const std::size_t tileRowBytes = std::size_t{tileWidth} * pixelBytes;
    std::vector<std::uint8_t> tile(tileRowBytes * tileLength);
    std::vector<std::uint8_t> band(rowBytes * tileLength);
    for (std::uint32_t top = 0; top < height; top += tileLength) {
        const std::uint32_t rows = std::min(tileLength, height - top);
        for (std::uint32_t left = 0; left < width; left += tileWidth) {
            const std::size_t columns = std::min(tileWidth, width - left);
            const tmsize_t wanted = static_cast<tmsize_t>(tile.size());
            if (TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, 0), tile.data(), wanted) < wanted)
                std::memset(tile.data(), 0, tile.size());
            for (std::uint32_t y = 0; y < rows; ++y)
                std::memcpy(band.data() + rowBytes * y + left * pixelBytes, tile.data() + tileRowBytes * y,
                            columns * pixelBytes);
        }
        DeliverDirectRows(reading, band.data(), rows, rowBytes, width, sink);
    }
}

bool StreamOpenedTiff(TIFF* tiff, const TiffMessages& messages, ImageRowSink& sink)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (!CheckImageSize(width, height) || !CheckTiffLayout(tiff))
        return false;
    ImageRowHeader header{width, height, 32, false, false, ReadTiffMetadata(tiff)};
    const TiffDirectReading reading = ChooseDirectLayout(tiff, header.metadata.iccProfile, sink.TakesWideSamples());
    std::uint32_t tileWidth = 0;
    std::uint32_t tileLength = 0;
    const bool tiled = TIFFIsTiled(tiff);
    if (tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    }
    // Tiles far larger than the image are left to the library's own bounds.
    const bool tilesFit = !tiled || (tileWidth > 0 && tileLength > 0 && tileWidth <= 4096 && tileLength <= 4096);
    if (reading.layout == TiffDirectLayout::None || !tilesFit)
        return StreamThroughRgbaInterface(tiff, messages, header, sink);
    // The rows come converted to sRGB: the profile is used up.
    if (reading.profiled)
        header.metadata.iccProfile.clear();
    if (reading.wideOutput) {
        header.bitsPerPixel = 64;
        header.wideSamples = true;
    }
    if (!sink.Begin(header))
        return false;
    if (tiled)
        StreamTiles(tiff, reading, width, height, tileWidth, tileLength, sink);
    else
        StreamStrips(tiff, reading, width, height, sink);
    return true;
}

int ProbeTiffTag(const std::string& path, ttag_t tag)
{
    TiffMessages messages;
    TiffHandle tiff = OpenTiffFile(path, messages);
    if (!tiff)
        return -1;
    std::uint32_t value = 0;
    TIFFGetField(tiff.get(), tag, &value);
    return static_cast<int>(std::min<std::uint32_t>(value, INT_MAX));
}

} // namespace

LoadedImage DecodeTIFF(const std::uint8_t* bytes, std::size_t size)
{
    TiffMemoryFile file{bytes, size, 0};
    TiffMessages messages;
    // No map procedures: libtiff then reads through ReadMemory.
    TiffHandle tiff(TIFFClientOpenExt("memory", "r", &file, ReadMemory, RefuseWrite, SeekMemory, CloseMemory,
                                      SizeOfMemory, nullptr, nullptr, RoutedOptions(messages).get()));
    if (!tiff)
        return RefuseImage(CodecStatus::BadHeader, messages.Reason("not a TIFF file"));
    return ReadWholeImage([&](ImageRowSink& sink) { return StreamOpenedTiff(tiff.get(), messages, sink); });
}

LoadedImage LoadTIFF(const std::string& path)
{
    return ReadWholeImage([&path](ImageRowSink& sink) { return ReadTIFFRows(path, sink); });
}

bool ReadTIFFRows(const std::string& path, ImageRowSink& sink)
{
    TiffMessages messages;
    TiffHandle tiff = OpenTiffFile(path, messages);
    return tiff && StreamOpenedTiff(tiff.get(), messages, sink);
}

int GetTIFFWidth(const std::string& path) { return ProbeTiffTag(path, TIFFTAG_IMAGEWIDTH); }

int GetTIFFHeight(const std::string& path) { return ProbeTiffTag(path, TIFFTAG_IMAGELENGTH); }

bool SaveTIFF(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
              const std::uint8_t* pixels)
{
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return RefuseCall(CodecStatus::Unsupported,
                          "TIFF cannot store " + std::to_string(bitsPerPixel) + " bits per pixel");
    if (!pixels)
        return RefuseCall(CodecStatus::WriteFailed, "no pixels to write");
    if (width == 0 || height == 0)
        return RefuseCall(CodecStatus::Unsupported, "TIFF cannot store an empty image");
    const std::uint16_t samples = static_cast<std::uint16_t>(bitsPerPixel / 8);
    AtomicFileWriter file(path);
    if (!file.IsOpen())
        return false;
    // libtiff opens files by name; the temporary file stays, with its permissions.
    file.CloseStream();
    TiffMessages messages;
    TiffHandle tiff(TIFFOpenExt(file.TemporaryPath().c_str(), "w", RoutedOptions(messages).get()));
    if (!tiff)
        return RefuseCall(CodecStatus::WriteFailed, messages.Reason("cannot create the TIFF file"));

    TIFF* output = tiff.get();
    TIFFSetField(output, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(output, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(output, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(output, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(output, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(output, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(output, TIFFTAG_SAMPLESPERPIXEL, samples);
    if (samples == 2 || samples == 4) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(output, TIFFTAG_EXTRASAMPLES, 1, extra);
    }

    // The file runs top row first, and libtiff may change the data it
    // encodes, so it gets a flipped copy: the caller's buffer is never touched.
    const std::size_t size = CImage::ByteCount(width, height, samples);
    std::vector<std::uint8_t> strip(pixels, pixels + size);
    FlipRows(width, height, bitsPerPixel, strip.data());
    if (TIFFWriteEncodedStrip(output, 0, strip.data(), static_cast<tmsize_t>(size)) < 0 || !TIFFFlush(output))
        return RefuseCall(CodecStatus::WriteFailed, messages.Reason("cannot write the TIFF file"));
    tiff.reset();
    return file.Commit();
}
