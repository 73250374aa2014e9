/*
 * Gives libheif an HEVC decoder built on libde265, which is opened at run time. HevcDecoderPlugin
 * hands out the callback table only when the library loads. A decoder context made by NewDecoder
 * then passes through PushData, which splits the input into units, and DecodeImage, which flushes,
 * decodes and copies the first picture out; FreeDecoder ends it. The context carries all state
 * between these calls, and failures are returned as heif_error values.
 */
#include "formats/HevcDecoderPlugin.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>

#include <libde265/de265.h>

#include "formats/DecoderThreads.h"
#include "formats/HeifDecoderPicture.h"
#include "formats/SharedLibrary.h"

namespace {

// libde265's functions; the table is null when the library cannot be
// opened, and libheif's own decoder is used.
#define DE265_FUNCTIONS(X) \
    X(de265_new_decoder) \
    X(de265_start_worker_threads) \
    X(de265_free_decoder) \
    X(de265_push_NAL) \
    X(de265_flush_data) \
    X(de265_decode) \
    X(de265_isOK) \
    X(de265_get_next_picture) \
    X(de265_release_next_picture) \
    X(de265_get_chroma_format) \
    X(de265_get_bits_per_pixel) \
    X(de265_get_image_width) \
    X(de265_get_image_height) \
    X(de265_get_image_plane) \
    X(de265_get_image_full_range_flag) \
    X(de265_get_image_colour_primaries) \
    X(de265_get_image_transfer_characteristics) \
    X(de265_get_image_matrix_coefficients)
struct De265Functions {
    DE265_FUNCTIONS(SHARED_LIBRARY_FUNCTION)
};

const De265Functions* LoadDe265Library()
{
    return OpenFunctionTable<De265Functions>(
        PLAVENOR_DE265_SONAME, [](SharedLibrary& library, De265Functions& table) { DE265_FUNCTIONS(SHARED_LIBRARY_BIND) },
        MissingLibrary::IsFine);
}

// Dereferences without a check: the callbacks below are reachable only through the plugin, which
// HevcDecoderPlugin gives out after the table has loaded.
const De265Functions& De265() { return *LoadDe265Library(); }

constexpr heif_error kNoPicture{heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                                "HEVC stream holds no picture"};
constexpr heif_error kDamagedStream{heif_error_Decoder_plugin_error, heif_suberror_End_of_data,
                                    "HEVC stream ends inside a unit"};
constexpr heif_error kOddPicture{heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                                 "HEVC picture of a layout the decoder cannot hand on"};
constexpr heif_error kOutOfMemory{heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                                  "out of memory decoding HEVC picture"};

// Above libheif's own libde265 decoder (100), so that this one is chosen.
constexpr int kPriority = 120;

const char* PluginName() { return "Plavenor HEVC decoder (libde265, threaded)"; }

// Zero tells libheif that the format is not supported, so AV1 and others go elsewhere.
int SupportsFormat(heif_compression_format format) { return format == heif_compression_HEVC ? kPriority : 0; }

heif_error NewDecoder(void** decoder)
{
    de265_decoder_context* context = De265().de265_new_decoder();
    if (!context)
        return kOutOfMemory;
    // One worker decodes as libheif's decoder does; more take rows coded
    // for parallel decoding side by side.
    const int threads = static_cast<int>(std::min<unsigned>(DecoderThreadsPerFile(), INT_MAX));
    De265().de265_start_worker_threads(context, threads);
    *decoder = context;
    return kHeifDecoded;
}

void FreeDecoder(void* decoder) { De265().de265_free_decoder(static_cast<de265_decoder_context*>(decoder)); }

// libheif hands the stream over as units, each after its size in four bytes.
heif_error PushData(void* decoder, const void* data, std::size_t size)
{
    auto* context = static_cast<de265_decoder_context*>(decoder);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at = 0;
    // For ten bytes starting 00 00 00 06, unitSize is 6, `at` moves to 4, six bytes are pushed and
    // `at` reaches 10, ending the loop. Empty input pushes nothing and succeeds; DecodeImage is
    // then where the lack of a picture shows.
    while (at < size) {
        if (size - at < 4)
            return kDamagedStream;
        const std::uint32_t unitSize = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                       std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        at += 4;
        // Compared with the bytes left instead of adding to `at`, so a huge size cannot wrap
        // round. The second test is needed because the length is passed on as an int.
        if (unitSize > size - at || unitSize > INT_MAX)
            return kDamagedStream;
        if (!De265().de265_isOK(De265().de265_push_NAL(context, bytes + at, static_cast<int>(unitSize), 0, nullptr)))
            return kOutOfMemory;
        at += unitSize;
    }
    return kHeifDecoded;
}

// `decoded` copied into a new picture of libheif's, with the stream's own
// colour description, as libheif's decoder gives it.
heif_error CopyPicture(const de265_image* decoded, heif_image** picture)
{
    // Stays undefined for a chroma format outside the four cases, which is refused below.
    heif_chroma chroma = heif_chroma_undefined;
    switch (De265().de265_get_chroma_format(decoded)) {
    case de265_chroma_mono: chroma = heif_chroma_monochrome; break;
    case de265_chroma_420: chroma = heif_chroma_420; break;
    case de265_chroma_422: chroma = heif_chroma_422; break;
    case de265_chroma_444: chroma = heif_chroma_444; break;
    }
    if (chroma == heif_chroma_undefined)
        return kOddPicture;
    DecodedPlane planes[3];
    // Grey has only plane 0; otherwise channels 0, 1 and 2 are Y, Cb and Cr, the order
    // MakeHeifPicture expects.
    const int count = chroma == heif_chroma_monochrome ? 1 : 3;
    for (int channel = 0; channel < count; ++channel) {
        int stride = 0;
        planes[channel].samples = De265().de265_get_image_plane(decoded, channel, &stride);
        planes[channel].stride = stride;
        // Asked for per channel because chroma planes can be smaller: a 1920x1080 picture in 4:2:0
        // has 960x540 Cb and Cr.
        planes[channel].width = De265().de265_get_image_width(decoded, channel);
        planes[channel].height = De265().de265_get_image_height(decoded, channel);
        planes[channel].bits = De265().de265_get_bits_per_pixel(decoded, channel);
    }
    const StreamColours colours{
        static_cast<std::uint16_t>(De265().de265_get_image_colour_primaries(decoded)),
        static_cast<std::uint16_t>(De265().de265_get_image_transfer_characteristics(decoded)),
        static_cast<std::uint16_t>(De265().de265_get_image_matrix_coefficients(decoded)),
        De265().de265_get_image_full_range_flag(decoded) != 0,
    };
    // The planes still point into libde265's picture, so the samples must be copied here, before
    // DecodeImage releases it.
    return MakeHeifPicture(chroma, std::span(planes, count), colours, picture);
}

// Decodes what was pushed.
heif_error DecodeImage(void* decoder, heif_image** picture)
{
    auto* context = static_cast<de265_decoder_context*>(decoder);
    *picture = nullptr;
    // Marks the end of the input, so that the decoder gives out the last picture instead of
    // waiting for more data.
    De265().de265_flush_data(context);
    int more = 0;
    // One decode call may do only part of the work, so it repeats while `more` is set. A decoding
    // error or running out of work without a picture both end in kNoPicture.
    do {
        more = 0;
        if (!De265().de265_isOK(De265().de265_decode(context, &more)))
            break;
        if (const de265_image* decoded = De265().de265_get_next_picture(context)) {
            // A stream of one picture gives one; were there more, the first
            // is the one shown.
            const heif_error error = CopyPicture(decoded, picture);
            // Released whether or not the copy succeeded, and only after it, as `decoded` belongs
            // to the context.
            De265().de265_release_next_picture(context);
            return error;
        }
    } while (more);
    return kNoPicture;
}

} // namespace

const heif_decoder_plugin* HevcDecoderPlugin()
{
    if (!LoadDe265Library())
        return nullptr;
    // Static, so the pointer handed out stays valid after this call returns.
    static const heif_decoder_plugin plugin =
        HeifDecoderPlugin(PluginName, SupportsFormat, NewDecoder, FreeDecoder, PushData, DecodeImage);
    return &plugin;
}
