/*
 * Implements a libheif decoder plugin on dav1d, whose functions are looked up at run time. libheif
 * creates a decoder, pushes the coded bytes into it and then asks for the image; the decoding
 * happens in that last step, on a dav1d context that lives for one call. DecodeImage feeds the
 * bytes until the first picture appears, and CopyPicture describes its planes to MakeHeifPicture.
 * Outcomes go back to libheif as heif_error values.
 */
#include "formats/Av1DecoderPlugin.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include <dav1d/dav1d.h>

#include "formats/DecoderThreads.h"
#include "formats/HeifDecoderPicture.h"
#include "formats/ImageBounds.h"
#include "formats/SharedLibrary.h"

namespace {

// dav1d's functions; the table is null when the library cannot be opened,
// and libheif's own decoders are used.
#define DAV1D_FUNCTIONS(X) \
    X(dav1d_default_settings) \
    X(dav1d_open) \
    X(dav1d_close) \
    X(dav1d_data_create) \
    X(dav1d_data_unref) \
    X(dav1d_send_data) \
    X(dav1d_get_picture) \
    X(dav1d_picture_unref)
// The function list is expanded here for the members and again in LoadDav1dLibrary to fill them,
// so a new function is added in one place.
struct Dav1dFunctions {
    DAV1D_FUNCTIONS(SHARED_LIBRARY_FUNCTION)
};

const Dav1dFunctions* LoadDav1dLibrary()
{
    return OpenFunctionTable<Dav1dFunctions>(
        PLAVENOR_DAV1D_SONAME, [](SharedLibrary& library, Dav1dFunctions& table) { DAV1D_FUNCTIONS(SHARED_LIBRARY_BIND) },
        MissingLibrary::IsFine);
}

// Needs a loaded library. The callbacks may rely on that because Av1DecoderPlugin() hands out no
// plugin when the table is null.
const Dav1dFunctions& Dav1d() { return *LoadDav1dLibrary(); }

// heif_error carries its message as a bare pointer, so these texts are literals that live as long
// as the program.
constexpr heif_error kNoPicture{heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                                "AV1 stream holds no picture"};
constexpr heif_error kDamagedStream{heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                                    "damaged AV1 stream"};
constexpr heif_error kOddPicture{heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                                 "AV1 picture of a layout the decoder cannot hand on"};
constexpr heif_error kOutOfMemory{heif_error_Memory_allocation_error, heif_suberror_Unspecified,
                                  "out of memory decoding AV1 picture"};

// Above libheif's own AV1 decoders (dav1d 150, libaom 100), so that this
// one is chosen.
constexpr int kPriority = 170;

// Calls of dav1d_get_picture without new data after which a stream that
// gave no picture has none: the second such call drains the decoder.
constexpr int kDrainingCalls = 4;

const char* PluginName() { return "Plavenor AV1 decoder (dav1d, threaded)"; }

// libheif takes the plugin with the highest answer; 0 means the format is not supported.
int SupportsFormat(heif_compression_format format) { return format == heif_compression_AV1 ? kPriority : 0; }

// The stream is gathered here and decoded whole.
struct Av1Decoder {
    std::vector<std::uint8_t> stream;
};

heif_error NewDecoder(void** decoder)
{
    *decoder = new Av1Decoder;
    return kHeifDecoded;
}

void FreeDecoder(void* decoder) { delete static_cast<Av1Decoder*>(decoder); }

heif_error PushData(void* decoder, const void* data, std::size_t size)
{
    auto& stream = static_cast<Av1Decoder*>(decoder)->stream;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Appends, since the data of one picture may arrive in several pieces.
    stream.insert(stream.end(), bytes, bytes + size);
    return kHeifDecoded;
}

struct ContextClose {
    // dav1d_close takes the address of the pointer and nulls it; here that is only the deleter's
    // own copy.
    void operator()(Dav1dContext* context) const { Dav1d().dav1d_close(&context); }
};
// Releases what the struct refers to, not the struct itself, which is a local of DecodeImage. The
// same holds for DataUnref.
struct PictureUnref {
    void operator()(Dav1dPicture* picture) const { Dav1d().dav1d_picture_unref(picture); }
};
struct DataUnref {
    void operator()(Dav1dData* data) const { Dav1d().dav1d_data_unref(data); }
};

heif_error CopyPicture(const Dav1dPicture& decoded, heif_image** picture)
{
    heif_chroma chroma = heif_chroma_undefined;
    int shiftX = 0;
    int shiftY = 0;
    switch (decoded.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I400: chroma = heif_chroma_monochrome; break;
    case DAV1D_PIXEL_LAYOUT_I420:
        chroma = heif_chroma_420;
        shiftX = shiftY = 1;
        break;
    case DAV1D_PIXEL_LAYOUT_I422:
        chroma = heif_chroma_422;
        shiftX = 1;
        break;
    case DAV1D_PIXEL_LAYOUT_I444: chroma = heif_chroma_444; break;
    }
    // A layout the switch does not know leaves the chroma undefined and is refused here.
    if (chroma == heif_chroma_undefined || !decoded.seq_hdr)
        return kOddPicture;
    DecodedPlane planes[3];
    const int count = chroma == heif_chroma_monochrome ? 1 : 3;
    for (int channel = 0; channel < count; ++channel) {
        planes[channel].samples = static_cast<const std::uint8_t*>(decoded.data[channel]);
        // dav1d keeps two strides, one for luma and one shared by both chroma planes.
        planes[channel].stride = decoded.stride[channel == 0 ? 0 : 1];
        // Rounds up, so an odd edge keeps its chroma sample: a 4:2:0 picture 5 wide has chroma
        // planes (5 + 1) >> 1 = 3 wide. With a shift of 0 the size stays as it is.
        planes[channel].width = channel == 0 ? decoded.p.w : (decoded.p.w + shiftX) >> shiftX;
        planes[channel].height = channel == 0 ? decoded.p.h : (decoded.p.h + shiftY) >> shiftY;
        planes[channel].bits = decoded.p.bpc;
    }
    const StreamColours colours{
        static_cast<std::uint16_t>(decoded.seq_hdr->pri),
        static_cast<std::uint16_t>(decoded.seq_hdr->trc),
        static_cast<std::uint16_t>(decoded.seq_hdr->mtrx),
        decoded.seq_hdr->color_range != 0,
    };
    return MakeHeifPicture(chroma, std::span(planes, count), colours, picture);
}

// Decodes the gathered stream: its first picture (the highest spatial
// layer, as shown). dav1d is closed before the picture goes to libheif.
heif_error DecodeImage(void* decoder, heif_image** picture)
{
    *picture = nullptr;
    auto& stream = static_cast<Av1Decoder*>(decoder)->stream;
    // A damaged file can give an empty item.
    if (stream.empty())
        return kNoPicture;
    Dav1dSettings settings;
    Dav1d().dav1d_default_settings(&settings);
    settings.n_threads = static_cast<int>(std::min<unsigned>(DecoderThreadsPerFile(), INT_MAX));
    // With one frame in flight the threads share the work inside a picture, and no picture waits
    // for later ones.
    settings.max_frame_delay = 1;
    settings.all_layers = 0;
    // Clamped because the setting is an unsigned int: a limit of 2^32 cast directly would become
    // 0, which dav1d takes as no limit.
    settings.frame_size_limit = static_cast<unsigned>(std::min<std::uint64_t>(ImagePixelLimit(), UINT_MAX));
    Dav1dContext* opened = nullptr;
    if (Dav1d().dav1d_open(&opened, &settings) < 0)
        return kOutOfMemory;
    // Declared before the data and picture holders, so it is destroyed after them and the context
    // closes last.
    std::unique_ptr<Dav1dContext, ContextClose> context(opened);

    Dav1dData data{};
    std::uint8_t* copy = Dav1d().dav1d_data_create(&data, stream.size());
    if (!copy)
        return kOutOfMemory;
    // Covers the early returns, while dav1d has not taken the data over. After a complete send the
    // struct is empty and the release does nothing.
    const std::unique_ptr<Dav1dData, DataUnref> dataHeld(&data);
    std::memcpy(copy, stream.data(), stream.size());
    // Swapping frees the memory, which clear() would keep, so the coded bytes are not held twice
    // while decoding. Asking again without new data then gives kNoPicture.
    std::vector<std::uint8_t>().swap(stream);

    Dav1dPicture decoded{};
    int idleCalls = 0;
    while (true) {
        if (data.sz > 0) {
            const int sent = Dav1d().dav1d_send_data(context.get(), &data);
            // EAGAIN means the decoder takes no more until a picture is fetched; `data` keeps its
            // bytes and is offered again on the next round.
            if (sent < 0 && sent != DAV1D_ERR(EAGAIN))
                return kDamagedStream;
        }
        const int got = Dav1d().dav1d_get_picture(context.get(), &decoded);
        if (got == 0)
            break;
        if (got != DAV1D_ERR(EAGAIN))
            return got == DAV1D_ERR(ENOMEM) ? kOutOfMemory : kDamagedStream;
        // Counts only fetches that came back empty once all data was in. The fetch right after the
        // last send is the first, and the fourth gives up, so the loop ends.
        if (data.sz == 0 && ++idleCalls >= kDrainingCalls)
            return kNoPicture;
    }
    const std::unique_ptr<Dav1dPicture, PictureUnref> held(&decoded);
    return CopyPicture(decoded, picture);
}

} // namespace

const heif_decoder_plugin* Av1DecoderPlugin()
{
    if (!LoadDav1dLibrary())
        return nullptr;
    // Static because libheif keeps using the pointer after this function returns.
    static const heif_decoder_plugin plugin =
        HeifDecoderPlugin(PluginName, SupportsFormat, NewDecoder, FreeDecoder, PushData, DecodeImage);
    return &plugin;
}
