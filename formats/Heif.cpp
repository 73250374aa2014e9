#include "formats/Heif.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <libheif/heif.h>

#include "formats/AtomicFileWriter.h"
#include "formats/Av1DecoderPlugin.h"
#include "formats/DecoderThreads.h"
#include "formats/ScopedEncodeMetadata.h"
#include "formats/FileBytes.h"
#include "formats/HeifDecoderPicture.h"
#include "formats/HevcDecoderPlugin.h"
#include "formats/ImageBounds.h"
#include "formats/SharedLibrary.h"
#include "formats/WholeImageSink.h"
#include "image/Image.h"

namespace {

// libheif's functions, opened on first use.
#define HEIF_FUNCTIONS(X) \
    X(heif_init) \
    X(heif_get_version) \
    X(heif_context_add_XMP_metadata) \
    X(heif_context_add_exif_metadata) \
    X(heif_context_alloc) \
    X(heif_context_encode_image) \
    X(heif_context_free) \
    X(heif_context_get_encoder_for_format) \
    X(heif_context_get_primary_image_handle) \
    X(heif_context_read_from_file) \
    X(heif_context_read_from_memory_without_copy) \
    X(heif_context_set_max_decoding_threads) \
    X(heif_context_set_maximum_image_size_limit) \
    X(heif_context_write) \
    X(heif_decode_image) \
    X(heif_decoding_options_alloc) \
    X(heif_decoding_options_free) \
    X(heif_encoder_release) \
    X(heif_encoder_set_lossy_quality) \
    X(heif_encoder_set_parameter_integer) \
    X(heif_image_add_plane) \
    X(heif_image_create) \
    X(heif_image_get_bits_per_pixel_range) \
    X(heif_image_get_chroma_format) \
    X(heif_image_get_colorspace) \
    X(heif_image_get_height) \
    X(heif_image_get_plane) \
    X(heif_image_get_plane_readonly) \
    X(heif_image_get_width) \
    X(heif_image_handle_get_color_profile_type) \
    X(heif_image_handle_get_height) \
    X(heif_image_handle_get_ispe_height) \
    X(heif_image_handle_get_ispe_width) \
    X(heif_image_handle_get_luma_bits_per_pixel) \
    X(heif_image_handle_get_raw_color_profile) \
    X(heif_image_handle_get_raw_color_profile_size) \
    X(heif_image_handle_get_thumbnail) \
    X(heif_image_handle_get_width) \
    X(heif_image_handle_has_alpha_channel) \
    X(heif_image_handle_release) \
    X(heif_image_release) \
    X(heif_image_set_raw_color_profile) \
    X(heif_image_set_nclx_color_profile) \
    X(heif_nclx_color_profile_alloc) \
    X(heif_nclx_color_profile_free) \
    X(heif_nclx_color_profile_set_color_primaries) \
    X(heif_nclx_color_profile_set_matrix_coefficients) \
    X(heif_nclx_color_profile_set_transfer_characteristics) \
    X(heif_register_decoder_plugin) \
    X(heif_image_handle_get_list_of_thumbnail_IDs)
struct HeifFunctions {
    HEIF_FUNCTIONS(SHARED_LIBRARY_FUNCTION)
};

// The library's functions, initialised; null, with the reason recorded as the
// failure, when the library cannot be loaded.
const HeifFunctions* LoadHeifLibrary()
{
    return OpenFunctionTable<HeifFunctions>(PLAVENOR_HEIF_SONAME, [](SharedLibrary& library, HeifFunctions& table) {
        HEIF_FUNCTIONS(SHARED_LIBRARY_BIND)
        // Reference counted by the library; held for the life of the process.
        if (!library.IsUsable())
            return;
        table.heif_init(nullptr);
        // Decoders of our own for HEVC and AV1 pictures, on the file's threads.
        UseHeifPictureFunctions({table.heif_image_create, table.heif_image_add_plane, table.heif_image_get_plane,
                                 table.heif_image_release, table.heif_nclx_color_profile_alloc,
                                 table.heif_nclx_color_profile_free, table.heif_nclx_color_profile_set_color_primaries,
                                 table.heif_nclx_color_profile_set_transfer_characteristics,
                                 table.heif_nclx_color_profile_set_matrix_coefficients,
                                 table.heif_image_set_nclx_color_profile});
        for (const heif_decoder_plugin* decoder : {HevcDecoderPlugin(), Av1DecoderPlugin()})
            if (decoder)
                table.heif_register_decoder_plugin(decoder);
    });
}

// Only called once LoadHeifLibrary has succeeded.
const HeifFunctions& Heif()
{
    return *LoadHeifLibrary();
}

struct HeifContextFree {
    void operator()(heif_context* context) const { Heif().heif_context_free(context); }
};
struct HeifHandleRelease {
    void operator()(heif_image_handle* handle) const { Heif().heif_image_handle_release(handle); }
};
struct HeifImageRelease {
    void operator()(heif_image* image) const { Heif().heif_image_release(image); }
};
struct HeifEncoderRelease {
    void operator()(heif_encoder* encoder) const { Heif().heif_encoder_release(encoder); }
};
struct HeifDecodingOptionsFree {
    void operator()(heif_decoding_options* options) const { Heif().heif_decoding_options_free(options); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextFree>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleRelease>;
using HeifImage = std::unique_ptr<heif_image, HeifImageRelease>;
using HeifEncoder = std::unique_ptr<heif_encoder, HeifEncoderRelease>;
using HeifDecodingOptions = std::unique_ptr<heif_decoding_options, HeifDecodingOptionsFree>;

// More than a coded picture's sides may exceed its image's: HEVC pads to
// 64-sample blocks, AV1 to 128, and the library refuses a side equal to its
// limit.
constexpr int kCodingBlockPadding = 129;

// The encoder's speed, 0 (slowest) to 9: at 8 a 100 x 75 thumbnail takes a few
// milliseconds, while quality per byte stays close to the default.
constexpr int kAvifEncoderSpeed = 8;

CodecStatus StatusOf(const heif_error& error)
{
    switch (error.code) {
    case heif_error_Ok: return CodecStatus::Ok;
    case heif_error_Input_does_not_exist: return CodecStatus::CannotOpen;
    case heif_error_Invalid_input:
        if (error.subcode == heif_suberror_End_of_data)
            return CodecStatus::Truncated;
        return error.subcode == heif_suberror_No_ftyp_box ? CodecStatus::BadHeader : CodecStatus::Corrupt;
    case heif_error_Unsupported_filetype:
    case heif_error_Unsupported_feature:
    case heif_error_Plugin_loading_error: return CodecStatus::Unsupported;
    case heif_error_Memory_allocation_error: return CodecStatus::TooLarge;
    case heif_error_Decoder_plugin_error: return CodecStatus::Corrupt;
    case heif_error_Encoder_plugin_error:
    case heif_error_Encoding_error:
    case heif_error_Color_profile_does_not_exist:
    case heif_error_Usage_error: break;
    }
    return CodecStatus::Corrupt;
}

// Records `error` as the failure; true when there was one.
bool Failed(const heif_error& error)
{
    if (error.code == heif_error_Ok)
        return false;
    SetCodecFailure(StatusOf(error), error.message && error.message[0] ? error.message : "HEIF library error");
    return true;
}

// A file read into a context, with its primary image. A context reading
// the caller's bytes reads them in place, so they must outlive it.
struct OpenedHeif {
    HeifContext context;
    HeifHandle primary;
};

// Reads a file into a new context with `read` (the library's reading from
// memory or from a file) and finds its primary image.
template <typename ReadContext>
bool OpenHeif(OpenedHeif& opened, const ReadContext& read)
{
    if (!LoadHeifLibrary())
        return false;
    opened.context.reset(Heif().heif_context_alloc());
    if (!opened.context)
        throw std::bad_alloc();
    // The library refuses any side above this before it allocates; the pixel
    // count is checked on the primary image's size below.
    const int sideLimit = static_cast<int>(std::min<std::uint64_t>(ImagePixelLimit(), INT_MAX));
    Heif().heif_context_set_maximum_image_size_limit(opened.context.get(), sideLimit);
    // A grid picture's tiles are decoded side by side on the threads the
    // file may use; with one, on the calling thread (0 starts none).
    const unsigned threads = std::min<unsigned>(DecoderThreadsPerFile(), INT_MAX);
    Heif().heif_context_set_max_decoding_threads(opened.context.get(), threads > 1 ? static_cast<int>(threads) : 0);
    if (Failed(read(opened.context.get())))
        return false;
    heif_image_handle* primary = nullptr;
    if (Failed(Heif().heif_context_get_primary_image_handle(opened.context.get(), &primary)))
        return false;
    opened.primary.reset(primary);
    // The library bounds each side of every picture it decodes (a grid's
    // canvas, a coded picture) by that limit alone, and trusts a grid's own
    // canvas size over the image's. Now that the image's size is known, no
    // side may exceed it by more than the padding to whole coding blocks: a
    // grid declaring a larger canvas is refused before its pixels are
    // allocated, where a 630-byte file could ask for 2 GB.
    const int side = std::max({Heif().heif_image_handle_get_width(primary), Heif().heif_image_handle_get_height(primary),
                               Heif().heif_image_handle_get_ispe_width(primary),
                               Heif().heif_image_handle_get_ispe_height(primary), 0});
    if (side < sideLimit - kCodingBlockPadding)
        Heif().heif_context_set_maximum_image_size_limit(opened.context.get(), side + kCodingBlockPadding);
    return true;
}

bool OpenHeifBytes(const std::uint8_t* bytes, std::size_t size, OpenedHeif& opened)
{
    return OpenHeif(opened, [&](heif_context* context) {
        return Heif().heif_context_read_from_memory_without_copy(context, bytes, size, nullptr);
    });
}

// The library reads the file itself: the boxes first, the coded picture
// only when it is decoded, so the file is never held whole next to it.
bool OpenHeifFile(const std::string& path, OpenedHeif& opened)
{
    return CheckFileToRead(path) && OpenHeif(opened, [&](heif_context* context) {
               return Heif().heif_context_read_from_file(context, path.c_str(), nullptr);
           });
}

// Round(value * white / maximum) for every value of `bits` bits: to 8 bits
// with white 255, to 16 with 65535. Rows are scaled through it, a lookup
// where a division would cost more per sample.
template <class Sample>
std::vector<Sample> SampleScale(int bits)
{
    constexpr std::uint32_t white = std::numeric_limits<Sample>::max();
    const std::uint32_t maximum = (1u << bits) - 1;
    std::vector<Sample> scale(std::size_t{maximum} + 1);
    for (std::uint32_t value = 0; value <= maximum; ++value)
        scale[value] = static_cast<Sample>((value * white + maximum / 2) / maximum);
    return scale;
}

// `count` little-endian samples of `source` through `scale`; values above
// its range count as its top.
template <class Sample>
void ScaleRow(const std::uint8_t* source, std::size_t count, const std::vector<Sample>& scale, Sample* target)
{
    const std::size_t top = scale.size() - 1;
    for (std::size_t i = 0; i < count; ++i)
        target[i] = scale[std::min<std::size_t>(source[2 * i] | source[2 * i + 1] << 8, top)];
}

void KeepEmbeddedProfile(const heif_image_handle* handle, PictureMetadata& metadata)
{
    const heif_color_profile_type type = Heif().heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return;
    std::vector<std::uint8_t> profile(Heif().heif_image_handle_get_raw_color_profile_size(handle));
    if (!profile.empty() && Heif().heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok)
        metadata.iccProfile = std::move(profile);
}

// A picture decoded by the library, with what handing its rows on needs; it
// no longer needs the file or the library's context.
struct DecodedHeif {
    HeifImage image;
    ImageRowHeader header;
    // The library's 8-bit planes the rows are interleaved from: R, G and B,
    // or Y three times for grey; null when the library has interleaved the
    // picture itself.
    std::array<const std::uint8_t*, 3> planes{};
    std::array<std::size_t, 3> planeStrides{};
    const std::uint8_t* interleaved = nullptr;
    std::size_t stride = 0;
    // Bits per sample of the interleaved plane above 8; 0 for 8.
    int deepBits = 0;
};

// Points `decoded` at the 8-bit plane of `channel` for colour `index`;
// false when that plane is missing, deeper or of another size.
bool TakePlane(const heif_image* image, heif_channel channel, std::size_t index, DecodedHeif& decoded)
{
    if (Heif().heif_image_get_bits_per_pixel_range(image, channel) != 8 ||
        Heif().heif_image_get_width(image, channel) != static_cast<int>(decoded.header.width) ||
        Heif().heif_image_get_height(image, channel) != static_cast<int>(decoded.header.height))
        return false;
    int stride = 0;
    decoded.planes[index] = Heif().heif_image_get_plane_readonly(image, channel, &stride);
    decoded.planeStrides[index] = static_cast<std::size_t>(std::max(stride, 0));
    return decoded.planes[index] != nullptr;
}

// Decodes `handle` into the library's own layout and keeps the picture when
// it is 8-bit planar RGB or grey (`decoded.planes` set). The library turns a
// YCbCr picture into planar RGB while decoding whatever layout is asked for;
// asking for interleaved RGB costs a second whole copy on top, which
// interleaving a row at a time avoids. False, with the reason, when decoding
// fails.
bool DecodeAsPlanes(const heif_image_handle* handle, DecodedHeif& decoded)
{
    heif_image* planarImage = nullptr;
    if (Failed(Heif().heif_decode_image(handle, &planarImage, heif_colorspace_undefined, heif_chroma_undefined,
                                        nullptr)))
        return false;
    HeifImage planar(planarImage);
    const heif_colorspace colorspace = Heif().heif_image_get_colorspace(planar.get());
    const heif_chroma chroma = Heif().heif_image_get_chroma_format(planar.get());
    bool taken = false;
    if (colorspace == heif_colorspace_RGB && chroma == heif_chroma_444)
        taken = TakePlane(planar.get(), heif_channel_R, 0, decoded) &&
                TakePlane(planar.get(), heif_channel_G, 1, decoded) &&
                TakePlane(planar.get(), heif_channel_B, 2, decoded);
    else if (colorspace == heif_colorspace_monochrome && chroma == heif_chroma_monochrome &&
             TakePlane(planar.get(), heif_channel_Y, 0, decoded)) {
        decoded.planes[1] = decoded.planes[2] = decoded.planes[0];
        decoded.planeStrides[1] = decoded.planeStrides[2] = decoded.planeStrides[0];
        taken = true;
    }
    if (taken)
        decoded.image = std::move(planar);
    else
        decoded.planes = {};
    return true;
}

// The library's conversion to interleaved R G B (A), 8 bits, or 16 for deep
// pictures (reduced as the rows are handed on).
bool DecodeAsRgb(const heif_image_handle* handle, bool alpha, bool deep, DecodedHeif& decoded)
{
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    HeifDecodingOptions options(Heif().heif_decoding_options_alloc());
    if (!options)
        throw std::bad_alloc();
    heif_image* decodedImage = nullptr;
    if (Failed(Heif().heif_decode_image(handle, &decodedImage, heif_colorspace_RGB, chroma, options.get())))
        return false;
    decoded.image.reset(decodedImage);
    // The decoded size is what the transformations left; it must still be
    // what the handle announced, which the sink is told.
    if (Heif().heif_image_get_width(decoded.image.get(), heif_channel_interleaved) !=
            static_cast<int>(decoded.header.width) ||
        Heif().heif_image_get_height(decoded.image.get(), heif_channel_interleaved) !=
            static_cast<int>(decoded.header.height)) {
        SetCodecFailure(CodecStatus::Corrupt, "decoded HEIF image has another size than declared");
        return false;
    }
    int stride = 0;
    decoded.interleaved = Heif().heif_image_get_plane_readonly(decoded.image.get(), heif_channel_interleaved, &stride);
    decoded.stride = static_cast<std::size_t>(std::max(stride, 0));
    if (!decoded.interleaved) {
        SetCodecFailure(CodecStatus::Corrupt, "HEIF image has no pixels");
        return false;
    }
    if (!deep)
        return true;
    decoded.deepBits = Heif().heif_image_get_bits_per_pixel_range(decoded.image.get(), heif_channel_interleaved);
    if (decoded.deepBits <= 8 || decoded.deepBits > 16) {
        SetCodecFailure(CodecStatus::Unsupported, "HEIF image of " + std::to_string(decoded.deepBits) +
                                                      " bits per sample");
        return false;
    }
    return true;
}

// Decodes `handle`: 8-bit pictures without alpha as the library's planes,
// interleaved a row at a time as they are handed on; the rest (alpha, deep
// samples, layouts the library keeps otherwise) interleaved by the library.
bool DecodeHandle(const heif_image_handle* handle, DecodedHeif& decoded)
{
    const int width = Heif().heif_image_handle_get_width(handle);
    const int height = Heif().heif_image_handle_get_height(handle);
    if (!CheckImageSize(width, height))
        return false;
    const bool alpha = Heif().heif_image_handle_has_alpha_channel(handle) != 0;
    const bool deep = Heif().heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    decoded.header.width = static_cast<std::uint32_t>(width);
    decoded.header.height = static_cast<std::uint32_t>(height);
    decoded.header.bitsPerPixel = alpha ? 32 : 24;
    KeepEmbeddedProfile(handle, decoded.header.metadata);
    if (!alpha && !deep) {
        if (!DecodeAsPlanes(handle, decoded))
            return false;
        if (decoded.planes[0])
            return true;
    }
    return DecodeAsRgb(handle, alpha, deep, decoded);
}

// Hands the decoded rows to `sink`, top row first; deep samples go whole,
// widened to 16 bits, to a sink that takes them.
bool StreamDecoded(const DecodedHeif& decoded, ImageRowSink& sink)
{
    ImageRowHeader header = decoded.header;
    header.wideSamples = decoded.deepBits != 0 && sink.TakesWideSamples();
    if (header.wideSamples)
        header.bitsPerPixel *= 2;
    if (!sink.Begin(header))
        return false;
    const std::size_t rowSamples = std::size_t{decoded.header.width} * (decoded.header.bitsPerPixel / 8);
    const bool deep = decoded.deepBits != 0;
    const std::vector<std::uint16_t> wideScale =
        deep && header.wideSamples ? SampleScale<std::uint16_t>(decoded.deepBits) : std::vector<std::uint16_t>{};
    const std::vector<std::uint8_t> narrowScale =
        deep && !header.wideSamples ? SampleScale<std::uint8_t>(decoded.deepBits) : std::vector<std::uint8_t>{};
    for (std::uint32_t row = 0; row < decoded.header.height; ++row) {
        std::uint8_t* target = sink.NextRow();
        if (decoded.planes[0]) {
            const std::uint8_t* red = decoded.planes[0] + std::size_t{row} * decoded.planeStrides[0];
            const std::uint8_t* green = decoded.planes[1] + std::size_t{row} * decoded.planeStrides[1];
            const std::uint8_t* blue = decoded.planes[2] + std::size_t{row} * decoded.planeStrides[2];
            for (std::size_t x = 0; x < decoded.header.width; ++x) {
                target[3 * x] = red[x];
                target[3 * x + 1] = green[x];
                target[3 * x + 2] = blue[x];
            }
            sink.RowDone();
            continue;
        }
        const std::uint8_t* source = decoded.interleaved + std::size_t{row} * decoded.stride;
        if (!deep)
            std::memcpy(target, source, rowSamples);
        else if (header.wideSamples)
            ScaleRow(source, rowSamples, wideScale, reinterpret_cast<std::uint16_t*>(target));
        else
            ScaleRow(source, rowSamples, narrowScale, target);
        sink.RowDone();
    }
    return true;
}

// The primary image's first thumbnail; null when it has none.
HeifHandle FirstThumbnail(const heif_image_handle* primary)
{
    heif_item_id id = 0;
    if (Heif().heif_image_handle_get_list_of_thumbnail_IDs(primary, &id, 1) < 1)
        return nullptr;
    heif_image_handle* thumbnail = nullptr;
    if (Heif().heif_image_handle_get_thumbnail(primary, id, &thumbnail).code != heif_error_Ok)
        return nullptr;
    return HeifHandle(thumbnail);
}

// The primary image's width, height and delivered depth; -1 when unreadable.
int ProbeHeif(const std::string& path, int (*answer)(const heif_image_handle*))
{
    OpenedHeif opened;
    if (!OpenHeifFile(path, opened))
        return -1;
    return answer(opened.primary.get());
}

heif_error WriteToFile(heif_context*, const void* data, std::size_t size, void* file)
{
    if (static_cast<AtomicFileWriter*>(file)->Write(data, size))
        return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
    return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "cannot write the AVIF file"};
}

} // namespace

LoadedImage DecodeHEIF(const std::uint8_t* bytes, std::size_t size)
{
    return ReadWholeImage([=](ImageRowSink& sink) {
        OpenedHeif opened;
        DecodedHeif decoded;
        if (!OpenHeifBytes(bytes, size, opened) || !DecodeHandle(opened.primary.get(), decoded))
            return false;
        opened.primary.reset();
        opened.context.reset();
        return StreamDecoded(decoded, sink);
    });
}

LoadedImage LoadHEIF(const std::string& path)
{
    return DecodeFileBytes(path, DecodeHEIF);
}

bool ReadHEIFRowsOrThumbnail(const std::string& path, const HeifThumbnailChooser& useThumbnail, ImageRowSink& sink,
                             std::uint32_t& primaryWidth, std::uint32_t& primaryHeight)
{
    OpenedHeif opened;
    if (!OpenHeifFile(path, opened))
        return false;
    const heif_image_handle* primary = opened.primary.get();
    primaryWidth = static_cast<std::uint32_t>(std::max(0, Heif().heif_image_handle_get_width(primary)));
    primaryHeight = static_cast<std::uint32_t>(std::max(0, Heif().heif_image_handle_get_height(primary)));
    HeifHandle thumbnail = FirstThumbnail(primary);
    if (thumbnail) {
        const int width = Heif().heif_image_handle_get_width(thumbnail.get());
        const int height = Heif().heif_image_handle_get_height(thumbnail.get());
        if (width <= 0 || height <= 0 || primaryWidth == 0 || primaryHeight == 0 ||
            !useThumbnail(primaryWidth, primaryHeight, static_cast<std::uint32_t>(width),
                          static_cast<std::uint32_t>(height)))
            thumbnail.reset();
    }
    DecodedHeif decoded;
    if (!DecodeHandle(thumbnail ? thumbnail.get() : primary, decoded))
        return false;
    // The decoded picture stands alone: the library's context and its open
    // file go before the rows are handed on.
    thumbnail.reset();
    opened.primary.reset();
    opened.context.reset();
    return StreamDecoded(decoded, sink);
}

LoadedImage LoadHEIFOrThumbnail(const std::string& path, const HeifThumbnailChooser& useThumbnail,
                                std::uint32_t& primaryWidth, std::uint32_t& primaryHeight)
{
    return ReadWholeImage([&](ImageRowSink& sink) {
        return ReadHEIFRowsOrThumbnail(path, useThumbnail, sink, primaryWidth, primaryHeight);
    });
}

int GetHEIFWidth(const std::string& path)
{
    return ProbeHeif(path, [](const heif_image_handle* handle) { return Heif().heif_image_handle_get_width(handle); });
}

int GetHEIFHeight(const std::string& path)
{
    return ProbeHeif(path, [](const heif_image_handle* handle) { return Heif().heif_image_handle_get_height(handle); });
}

int GetHEIFBitsPerPixel(const std::string& path)
{
    return ProbeHeif(path, [](const heif_image_handle* handle) {
        return Heif().heif_image_handle_has_alpha_channel(handle) ? 32 : 24;
    });
}

bool SaveAVIF(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
              const std::uint8_t* pixels, int quality)
{
    if (bitsPerPixel != 24 && bitsPerPixel != 32) {
        SetCodecFailure(CodecStatus::Unsupported, "AVIF cannot store " + std::to_string(bitsPerPixel) + " bits per pixel");
        return false;
    }
    if (!pixels) {
        SetCodecFailure(CodecStatus::WriteFailed, "no pixels to write");
        return false;
    }
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
        SetCodecFailure(CodecStatus::Unsupported, "AVIF cannot store an image of this size");
        return false;
    }
    if (!LoadHeifLibrary())
        return false;
    const bool alpha = bitsPerPixel == 32;
    heif_image* createdImage = nullptr;
    if (Failed(Heif().heif_image_create(static_cast<int>(width), static_cast<int>(height), heif_colorspace_RGB,
                                 alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &createdImage)))
        return false;
    HeifImage image(createdImage);
    if (Failed(Heif().heif_image_add_plane(image.get(), heif_channel_interleaved, static_cast<int>(width),
                                    static_cast<int>(height), 8)))
        return false;
    int stride = 0;
    std::uint8_t* plane = Heif().heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const std::size_t rowBytes = CImage::ByteCount(width, 1, bitsPerPixel / 8);
    for (std::uint32_t row = 0; row < height; ++row)
        std::memcpy(plane + std::size_t(row) * static_cast<std::size_t>(stride),
                    pixels + std::size_t(height - 1 - row) * rowBytes, rowBytes);

    HeifContext context(Heif().heif_context_alloc());
    if (!context)
        throw std::bad_alloc();
    heif_encoder* createdEncoder = nullptr;
    if (Failed(Heif().heif_context_get_encoder_for_format(context.get(), heif_compression_AV1, &createdEncoder)))
        return false;
    HeifEncoder encoder(createdEncoder);
    Heif().heif_encoder_set_lossy_quality(encoder.get(), std::clamp(quality, 0, 100));
    // Not every AV1 encoder knows the parameter; those keep their default.
    Heif().heif_encoder_set_parameter_integer(encoder.get(), "speed", kAvifEncoderSpeed);
    const MetadataBlocks* kept = ScopedEncodeMetadata::Current();
    if (kept && !kept->icc.empty() &&
        Failed(Heif().heif_image_set_raw_color_profile(image.get(), "prof", kept->icc.data(), kept->icc.size())))
        return false;
    heif_image_handle* encodedHandle = nullptr;
    if (Failed(Heif().heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &encodedHandle)))
        return false;
    const HeifHandle encoded(encodedHandle);
    if (kept && !kept->exif.empty() &&
        Failed(Heif().heif_context_add_exif_metadata(context.get(), encoded.get(), kept->exif.data(),
                                                     static_cast<int>(kept->exif.size()))))
        return false;
    if (kept && !kept->xmp.empty() &&
        Failed(Heif().heif_context_add_XMP_metadata(context.get(), encoded.get(), kept->xmp.data(),
                                                    static_cast<int>(kept->xmp.size()))))
        return false;

    AtomicFileWriter file(path);
    if (!file.IsOpen())
        return false;
    heif_writer writer{1, WriteToFile};
    if (Heif().heif_context_write(context.get(), &writer, &file).code != heif_error_Ok) {
        if (LastCodecFailure().status == CodecStatus::Ok)
            SetCodecFailure(CodecStatus::WriteFailed, "cannot write the AVIF file");
        return false;
    }
    return file.Commit();
}

const char* HeifLibraryVersion()
{
    const HeifFunctions* library = LoadHeifLibrary();
    return library ? library->heif_get_version() : nullptr;
}
