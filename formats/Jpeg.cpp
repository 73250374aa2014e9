#include "formats/Jpeg.h"

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// jpeglib.h needs FILE and size_t declared first, jerror.h needs jpeglib.h.
#include <jpeglib.h>

#include <jerror.h>

#include "formats/AtomicFileWriter.h"
#include "formats/ExifOrientation.h"
#include "formats/ImageBounds.h"
#include "formats/ProfileRowConverter.h"
#include "formats/ScopedProfileRowConverter.h"
#include "formats/WholeImageSink.h"

namespace {

// libjpeg's error manager with a way back into the codec: a fatal error
// formats its message here and longjmps to the step that was running,
// instead of ending the process.
struct JpegErrorTrap {
    jpeg_error_mgr manager; // first, so the library's pointer is also ours
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // The first warning (corrupt or missing data the library worked around).
    char warning[JMSG_LENGTH_MAX];
};

[[noreturn]] void ReturnToCodec(j_common_ptr info)
{
    auto* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
    (*info->err->format_message)(info, trap->message);
    std::longjmp(trap->jump, 1);
}

// The library passes only its first warning here (and trace messages, which
// stay off); it counts the rest. Kept for the caller, never printed.
void KeepFirstWarning(j_common_ptr info)
{
    auto* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
    if (trap->warning[0] == '\0')
        (*info->err->format_message)(info, trap->warning);
}

// "Premature end of JPEG file", with the count when there were more.
void RecordJpegWarnings(const JpegErrorTrap& trap)
{
    const long count = trap.manager.num_warnings;
    if (count == 0 || trap.warning[0] == '\0')
        return;
    std::string words = trap.warning;
    if (count > 1)
        words += " (" + std::to_string(count) + " warnings in all)";
    SetCodecWarning(std::move(words));
}

jpeg_error_mgr* InstallErrorTrap(JpegErrorTrap& trap)
{
    jpeg_std_error(&trap.manager);
    trap.manager.error_exit = ReturnToCodec;
    trap.manager.output_message = KeepFirstWarning;
    trap.message[0] = '\0';
    trap.warning[0] = '\0';
    return &trap.manager;
}

// Runs one step of library calls; false when the library raised a fatal
// error inside it. longjmp skips destructors, so neither this function nor a
// step may hold an object that has one.
template <typename Step>
bool RunTrapped(JpegErrorTrap& trap, const Step& step)
{
    if (setjmp(trap.jump))
        return false;
    step();
    return true;
}

CodecStatus StatusOfJpegError(int code, CodecStatus otherwise)
{
    switch (code) {
    case JERR_NO_SOI:
    case JERR_EMPTY_IMAGE: return CodecStatus::BadHeader;
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF:
    case JERR_NO_IMAGE: return CodecStatus::Truncated;
    case JERR_BAD_PRECISION:
    case JERR_NOT_COMPILED:
    case JERR_CONVERSION_NOTIMPL: return CodecStatus::Unsupported;
    case JERR_IMAGE_TOO_BIG:
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE: return CodecStatus::TooLarge;
    default: return otherwise;
    }
}

void RecordJpegFailure(const JpegErrorTrap& trap, CodecStatus otherwise)
{
    const int code = trap.manager.msg_code;
    // The library asks for backing store only when its memory cap is reached.
    SetCodecFailure(StatusOfJpegError(code, otherwise), code == JERR_NO_BACKING_STORE
                                                            ? "decoding needs more memory than the image size bound allows"
                                                            : trap.message);
}

// What the library may hold at once: the whole-size coefficient buffers that
// progressive and multi-scan files keep (two bytes per sample of up to four
// components) for a picture at the size bound, and room for tables and rows
// (the format keeps sides below 65536). Beyond it the library would need
// backing store, which it lacks, and stops with an error instead.
long JpegMemoryCap()
{
    constexpr std::uint64_t kComponents = 4;
    constexpr std::uint64_t kTablesAndRows = std::uint64_t{64} << 20;
    return static_cast<long>(ImagePixelLimitBytes(kComponents * sizeof(JCOEF), LONG_MAX - kTablesAndRows) +
                             kTablesAndRows);
}

// A decompression object with the trap installed, destroyed with its holder
// (destroying is safe whether or not creation got through).
struct JpegDecompression {
    JpegDecompression() { info.err = InstallErrorTrap(trap); }
    ~JpegDecompression() { jpeg_destroy_decompress(&info); }
    JpegDecompression(const JpegDecompression&) = delete;
    JpegDecompression& operator=(const JpegDecompression&) = delete;

    jpeg_decompress_struct info{};
    JpegErrorTrap trap;
};

struct JpegCompression {
    JpegCompression() { info.err = InstallErrorTrap(trap); }
    ~JpegCompression() { jpeg_destroy_compress(&info); }
    JpegCompression(const JpegCompression&) = delete;
    JpegCompression& operator=(const JpegCompression&) = delete;

    jpeg_compress_struct info{};
    JpegErrorTrap trap;
};

// Where the compressed data comes from: an open file, or bytes in memory.
struct JpegSource {
    std::FILE* file = nullptr;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr int kIccMarker = JPEG_APP0 + 2;

// The orientation and capture date of the first APP1 segment that starts "Exif\0\0".
void ReadSavedExif(const jpeg_decompress_struct& info, PictureMetadata& metadata)
{
    static constexpr std::uint8_t kExifPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        if (marker->marker == kExifMarker && marker->data_length >= sizeof kExifPrefix &&
            std::memcmp(marker->data, kExifPrefix, sizeof kExifPrefix) == 0) {
            metadata.orientation =
                ReadExifOrientation(marker->data + sizeof kExifPrefix, marker->data_length - sizeof kExifPrefix);
            metadata.captureDate = ReadPrefixedExifCaptureDate(marker->data, marker->data_length);
            return;
        }
}

// The header's metadata from the saved segments. A damaged profile (a
// missing or repeated piece) is left out; the picture still reads.
PictureMetadata ReadSavedMetadata(JpegDecompression& jpeg)
{
    PictureMetadata metadata;
    ReadSavedExif(jpeg.info, metadata);
    j_decompress_ptr info = &jpeg.info;
    JOCTET* profile = nullptr;
    unsigned int profileLength = 0;
    // The library allocates the joined profile with malloc.
    if (RunTrapped(jpeg.trap, [info, &profile, &profileLength] {
            if (!jpeg_read_icc_profile(info, &profile, &profileLength)) {
                profile = nullptr;
                profileLength = 0;
            }
        }) &&
        profile) {
        const std::unique_ptr<JOCTET, decltype([](JOCTET* bytes) { std::free(bytes); })> owned(profile);
        metadata.iccProfile.assign(profile, profile + profileLength);
    }
    return metadata;
}

// Creates the object, attaches the source and reads the header. False, with
// the library's message recorded, on a fatal error.
bool ReadJpegHeader(JpegDecompression& jpeg, const JpegSource& source)
{
    j_decompress_ptr info = &jpeg.info;
    const bool read = RunTrapped(jpeg.trap, [info, &source] {
        jpeg_create_decompress(info);
        info->mem->max_memory_to_use = JpegMemoryCap();
        if (source.file)
            jpeg_stdio_src(info, source.file);
        else
            jpeg_mem_src(info, source.bytes, static_cast<unsigned long>(source.size));
        // Exif and ICC profile segments are kept from the one read of the header.
        jpeg_save_markers(info, kExifMarker, 0xFFFF);
        jpeg_save_markers(info, kIccMarker, 0xFFFF);
        jpeg_read_header(info, TRUE);
    });
    if (!read)
        RecordJpegFailure(jpeg.trap, CodecStatus::Corrupt);
    return read;
}

// What the reader delivers for the header just read: 8 for grey, 24 for RGB
// and for CMYK (which it converts to RGB); 0 for colour spaces it does not handle.
std::uint32_t DeliveredBitsPerPixel(const jpeg_decompress_struct& info)
{
    switch (info.out_color_space) {
    case JCS_GRAYSCALE: return 8;
    case JCS_RGB:
    case JCS_CMYK: return 24;
    default: return 0;
    }
}

// Ink to light: each of C, M and Y is darkened by K. Adobe writers store
// every sample inverted, 255 meaning no ink.
void ConvertCmykRow(const JSAMPLE* cmyk, std::uint32_t width, bool inverted, std::uint8_t* rgb)
{
    auto light = [inverted](unsigned sample) { return inverted ? sample : 255u - sample; };
    for (std::uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned black = light(cmyk[3]);
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = static_cast<std::uint8_t>((light(cmyk[channel]) * black + 127) / 255);
    }
}

// How CMYK rows become RGB: through the file's CMYK profile when a job
// managing colour gave a converter and the profile suits it (the profile is
// then used up: `metadata` drops it), otherwise by the plain ink inversion.
RowToSrgb ChooseCmykConversion(const jpeg_decompress_struct& info, PictureMetadata& metadata)
{
    const bool inverted = info.saw_Adobe_marker;
    ProfileRowConverter* converter = CurrentProfileRowConverter();
    if (converter && !metadata.iccProfile.empty()) {
        RowToSrgb profiled =
            converter->CmykToSrgb(metadata.iccProfile, inverted ? InkSamples::AdobeInverted : InkSamples::Plain);
        if (profiled) {
            metadata.iccProfile.clear();
            return profiled;
        }
    }
    return [inverted](const std::uint8_t* cmyk, std::uint32_t width, std::uint8_t* rgb) {
        ConvertCmykRow(cmyk, width, inverted, rgb);
    };
}

// Hands every scanline, top row first, to the sink. CMYK lines pass through
// `cmykRow` and `toRgb` on their way to RGB.
void ReadScanlines(j_decompress_ptr info, ImageRowSink& sink, JSAMPLE* cmykRow, const RowToSrgb* toRgb)
{
    while (info->output_scanline < info->output_height) {
        std::uint8_t* row = sink.NextRow();
        JSAMPROW target = cmykRow ? cmykRow : row;
        // File and memory sources never suspend; a zero count would loop forever.
        if (jpeg_read_scanlines(info, &target, 1) != 1)
            ERREXIT(info, JERR_CANT_SUSPEND);
        if (cmykRow)
            (*toRgb)(cmykRow, info->output_width, row);
        sink.RowDone();
    }
}

bool DecodeJpegSource(const JpegSource& source, const RowScaleChooser& chooseDenominator, ImageRowSink& sink)
{
    JpegDecompression jpeg;
    if (!ReadJpegHeader(jpeg, source))
        return false;
    j_decompress_ptr info = &jpeg.info;
    const std::uint32_t bitsPerPixel = DeliveredBitsPerPixel(*info);
    if (bitsPerPixel == 0) {
        SetCodecFailure(CodecStatus::Unsupported,
                        "unsupported JPEG colour space with " + std::to_string(info->num_components) + " components");
        return false;
    }
    // The bound applies to the declared size, whatever the scaling: the
    // library keeps whole-size coefficient buffers for progressive files and
    // decodes every declared block of the others.
    if (!CheckImageSize(info->image_width, info->image_height))
        return false;
    info->dct_method = JDCT_FLOAT;
    ImageRowHeader header;
    header.metadata = ReadSavedMetadata(jpeg);
    RowToSrgb toRgb;
    if (info->out_color_space == JCS_CMYK)
        toRgb = ChooseCmykConversion(*info, header.metadata);
    if (chooseDenominator) {
        const std::uint32_t denominator = chooseDenominator(info->image_width, info->image_height, header.metadata);
        if (denominator == 2 || denominator == 4 || denominator == 8) {
            info->scale_num = 1;
            info->scale_denom = denominator;
        }
    }
    if (!RunTrapped(jpeg.trap, [info] { jpeg_start_decompress(info); })) {
        RecordJpegFailure(jpeg.trap, CodecStatus::Corrupt);
        return false;
    }
    header.width = info->output_width;
    header.height = info->output_height;
    header.bitsPerPixel = bitsPerPixel;
    if (!sink.Begin(header))
        return false;
    std::vector<JSAMPLE> cmykRow(info->out_color_space == JCS_CMYK ? std::size_t{info->output_width} * 4 : 0);
    JSAMPLE* scratch = cmykRow.empty() ? nullptr : cmykRow.data();
    ImageRowSink* rows = &sink;
    const RowToSrgb* cmykToRgb = &toRgb;
    if (!RunTrapped(jpeg.trap, [info, rows, scratch, cmykToRgb] {
            ReadScanlines(info, *rows, scratch, cmykToRgb);
            jpeg_finish_decompress(info);
        })) {
        RecordJpegFailure(jpeg.trap, CodecStatus::Corrupt);
        return false;
    }
    RecordJpegWarnings(jpeg.trap);
    return true;
}

LoadedImage DecodeWholeJpeg(const JpegSource& source)
{
    return ReadWholeImage([&source](ImageRowSink& sink) { return DecodeJpegSource(source, {}, sink); });
}

using FileHandle = std::unique_ptr<std::FILE, decltype([](std::FILE* file) { std::fclose(file); })>;

FileHandle OpenForReading(const std::string& path)
{
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file)
        SetCodecFailure(CodecStatus::CannotOpen, std::string("cannot open file: ") + std::strerror(errno));
    return file;
}

// Reads the header of the file at `path` and returns `answer` of it, or -1.
template <typename Answer>
int ProbeJpegHeader(const std::string& path, const Answer& answer)
{
    FileHandle file = OpenForReading(path);
    if (!file)
        return -1;
    JpegDecompression jpeg;
    if (!ReadJpegHeader(jpeg, JpegSource{file.get()}))
        return -1;
    return answer(jpeg.info);
}

void WriteScanlines(j_compress_ptr info, const std::uint8_t* pixels, std::size_t rowBytes)
{
    while (info->next_scanline < info->image_height) {
        // The library only reads the rows it is given; its API is just not const.
        JSAMPROW row = const_cast<JSAMPLE*>(pixels + rowBytes * (info->image_height - 1 - info->next_scanline));
        if (jpeg_write_scanlines(info, &row, 1) != 1)
            ERREXIT(info, JERR_CANT_SUSPEND);
    }
}

} // namespace

LoadedImage DecodeJPEG(const std::uint8_t* bytes, std::size_t size)
{
    return DecodeWholeJpeg(JpegSource{nullptr, bytes, size});
}

LoadedImage LoadJPEG(const std::string& path)
{
    FileHandle file = OpenForReading(path);
    if (!file)
        return {};
    return DecodeWholeJpeg(JpegSource{file.get()});
}

bool ReadJPEGRows(const std::string& path, const RowScaleChooser& chooseDenominator, ImageRowSink& sink)
{
    FileHandle file = OpenForReading(path);
    if (!file)
        return false;
    return DecodeJpegSource(JpegSource{file.get()}, chooseDenominator, sink);
}

bool DecodeJPEGRows(const std::uint8_t* bytes, std::size_t size, const RowScaleChooser& chooseDenominator,
                    ImageRowSink& sink)
{
    return DecodeJpegSource(JpegSource{nullptr, bytes, size}, chooseDenominator, sink);
}

int GetJPEGWidth(const std::string& path)
{
    return ProbeJpegHeader(path, [](const jpeg_decompress_struct& info) { return static_cast<int>(info.image_width); });
}

int GetJPEGHeight(const std::string& path)
{
    return ProbeJpegHeader(path, [](const jpeg_decompress_struct& info) { return static_cast<int>(info.image_height); });
}

int GetJPEGBitsPerPixel(const std::string& path)
{
    return ProbeJpegHeader(path, [](const jpeg_decompress_struct& info) {
        const std::uint32_t delivered = DeliveredBitsPerPixel(info);
        return delivered ? static_cast<int>(delivered) : info.num_components * 8;
    });
}

bool SaveJPEG(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
              const std::uint8_t* pixels, int quality)
{
    if (bitsPerPixel != 8 && bitsPerPixel != 24) {
        SetCodecFailure(CodecStatus::Unsupported, "JPEG cannot store " + std::to_string(bitsPerPixel) + " bits per pixel");
        return false;
    }
    if (!pixels) {
        SetCodecFailure(CodecStatus::WriteFailed, "no pixels to write");
        return false;
    }
    AtomicFileWriter file(path);
    if (!file.IsOpen())
        return false;

    JpegCompression jpeg;
    j_compress_ptr info = &jpeg.info;
    std::FILE* stream = file.Stream();
    const int components = static_cast<int>(bitsPerPixel / 8);
    const std::size_t rowBytes = std::size_t{width} * static_cast<std::size_t>(components);
    const bool written = RunTrapped(jpeg.trap, [=] {
        jpeg_create_compress(info);
        info->image_width = width;
        info->image_height = height;
        info->input_components = components;
        info->in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_stdio_dest(info, stream);
        // Defaults after the colour space, so the library picks greyscale or
        // YCbCr output with its default sampling and tables.
        jpeg_set_defaults(info);
        jpeg_set_quality(info, quality, TRUE);
        info->optimize_coding = TRUE;
        info->dct_method = JDCT_FLOAT;
        jpeg_start_compress(info, TRUE);
        WriteScanlines(info, pixels, rowBytes);
        jpeg_finish_compress(info);
    });
    if (!written) {
        RecordJpegFailure(jpeg.trap, CodecStatus::WriteFailed);
        return false;
    }
    return file.Commit();
}
