#include "formats/HevcDecoderPlugin.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include <libde265/de265.h>

#include "formats/DecoderThreads.h"
#include "formats/SharedLibrary.h"

namespace {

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

const De265Functions& De265() { return *LoadDe265Library(); }

HeifPictureFunctions heifFunctions;

constexpr heif_error kDecoded{heif_error_Ok, heif_suberror_Unspecified, "Success"};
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
    return kDecoded;
}

void FreeDecoder(void* decoder) { De265().de265_free_decoder(static_cast<de265_decoder_context*>(decoder)); }

// libheif hands the stream over as units, each after its size in four bytes.
heif_error PushData(void* decoder, const void* data, std::size_t size)
{
    auto* context = static_cast<de265_decoder_context*>(decoder);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return kDamagedStream;
        const std::uint32_t unitSize = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                       std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        at += 4;
        if (unitSize > size - at || unitSize > INT_MAX)
            return kDamagedStream;
        if (!De265().de265_isOK(De265().de265_push_NAL(context, bytes + at, static_cast<int>(unitSize), 0, nullptr)))
            return kOutOfMemory;
        at += unitSize;
    }
    return kDecoded;
}

struct NclxFree {
    void operator()(heif_color_profile_nclx* nclx) const { heifFunctions.freeNclx(nclx); }
};

// The stream's own colour description goes with the picture, as libheif's
// decoder gives it; the file's, when it has one, wins over it later.
void DescribeColours(const de265_image* decoded, heif_image* picture)
{
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(heifFunctions.allocateNclx());
    if (!nclx)
        throw std::bad_alloc();
    heifFunctions.setPrimaries(nclx.get(), static_cast<std::uint16_t>(De265().de265_get_image_colour_primaries(decoded)));
    heifFunctions.setTransfer(nclx.get(),
                              static_cast<std::uint16_t>(De265().de265_get_image_transfer_characteristics(decoded)));
    heifFunctions.setMatrix(nclx.get(), static_cast<std::uint16_t>(De265().de265_get_image_matrix_coefficients(decoded)));
    nclx->full_range_flag = static_cast<std::uint8_t>(De265().de265_get_image_full_range_flag(decoded) != 0);
    heifFunctions.setNclx(picture, nclx.get());
}

// `decoded` copied into a new picture of libheif's: grey or YCbCr planes of
// the stream's layout and depth.
heif_error CopyPicture(const de265_image* decoded, heif_image** picture)
{
    const de265_chroma chroma = De265().de265_get_chroma_format(decoded);
    heif_chroma heifChroma = heif_chroma_undefined;
    switch (chroma) {
    case de265_chroma_mono: heifChroma = heif_chroma_monochrome; break;
    case de265_chroma_420: heifChroma = heif_chroma_420; break;
    case de265_chroma_422: heifChroma = heif_chroma_422; break;
    case de265_chroma_444: heifChroma = heif_chroma_444; break;
    }
    if (heifChroma == heif_chroma_undefined)
        return kOddPicture;
    const bool grey = chroma == de265_chroma_mono;
    heif_image* created = nullptr;
    const heif_error error = heifFunctions.createImage(
        De265().de265_get_image_width(decoded, 0), De265().de265_get_image_height(decoded, 0),
        grey ? heif_colorspace_monochrome : heif_colorspace_YCbCr, heifChroma, &created);
    if (error.code != heif_error_Ok)
        return error;
    std::unique_ptr<heif_image, decltype(heifFunctions.releaseImage)> owned(created, heifFunctions.releaseImage);
    constexpr heif_channel kChannels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int channel = 0; channel < (grey ? 1 : 3); ++channel) {
        const int width = De265().de265_get_image_width(decoded, channel);
        const int height = De265().de265_get_image_height(decoded, channel);
        const int bits = De265().de265_get_bits_per_pixel(decoded, channel);
        if (width <= 0 || height <= 0 || bits <= 0 || bits > 16)
            return kOddPicture;
        const heif_channel target = kChannels[channel];
        if (const heif_error added = heifFunctions.addPlane(owned.get(), target, width, height, bits);
            added.code != heif_error_Ok)
            return added;
        int sourceStride = 0;
        int targetStride = 0;
        const std::uint8_t* source = De265().de265_get_image_plane(decoded, channel, &sourceStride);
        std::uint8_t* destination = heifFunctions.plane(owned.get(), target, &targetStride);
        if (!source || !destination)
            return kOddPicture;
        const std::size_t rowBytes = std::size_t(width) * (bits > 8 ? 2 : 1);
        for (int y = 0; y < height; ++y)
            std::memcpy(destination + std::size_t(y) * std::size_t(targetStride),
                        source + std::size_t(y) * std::size_t(sourceStride), rowBytes);
    }
    DescribeColours(decoded, owned.get());
    *picture = owned.release();
    return kDecoded;
}

// Decodes what was pushed; the last picture the stream gives is the one.
heif_error DecodeImage(void* decoder, heif_image** picture)
{
    auto* context = static_cast<de265_decoder_context*>(decoder);
    *picture = nullptr;
    std::unique_ptr<heif_image, decltype(heifFunctions.releaseImage)> kept(nullptr, heifFunctions.releaseImage);
    De265().de265_flush_data(context);
    int more = 0;
    do {
        more = 0;
        if (!De265().de265_isOK(De265().de265_decode(context, &more)))
            break;
        if (const de265_image* decoded = De265().de265_get_next_picture(context)) {
            heif_image* copied = nullptr;
            const heif_error error = CopyPicture(decoded, &copied);
            De265().de265_release_next_picture(context);
            if (error.code != heif_error_Ok)
                return error;
            kept.reset(copied);
        }
    } while (more);
    if (!kept)
        return kNoPicture;
    *picture = kept.release();
    return kDecoded;
}

} // namespace

const heif_decoder_plugin* HevcDecoderPlugin(const HeifPictureFunctions& functions)
{
    if (!LoadDe265Library())
        return nullptr;
    heifFunctions = functions;
    static const heif_decoder_plugin plugin{
        .plugin_api_version = 1,
        .get_plugin_name = PluginName,
        .init_plugin = nullptr,
        .deinit_plugin = nullptr,
        .does_support_format = SupportsFormat,
        .new_decoder = NewDecoder,
        .free_decoder = FreeDecoder,
        .push_data = PushData,
        .decode_image = DecodeImage,
        .set_strict_decoding = nullptr,
        .id_name = nullptr,
    };
    return &plugin;
}
