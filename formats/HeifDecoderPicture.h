#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

// The libheif functions the decoders of our own (HevcDecoderPlugin,
// Av1DecoderPlugin) build their pictures with; libheif is opened at run
// time, so they come from the reader's table.
struct HeifPictureFunctions {
    decltype(&::heif_image_create) createImage = nullptr;
    decltype(&::heif_image_add_plane) addPlane = nullptr;
    decltype(&::heif_image_get_plane) plane = nullptr;
    decltype(&::heif_image_release) releaseImage = nullptr;
    decltype(&::heif_nclx_color_profile_alloc) allocateNclx = nullptr;
    decltype(&::heif_nclx_color_profile_free) freeNclx = nullptr;
    decltype(&::heif_nclx_color_profile_set_color_primaries) setPrimaries = nullptr;
    decltype(&::heif_nclx_color_profile_set_transfer_characteristics) setTransfer = nullptr;
    decltype(&::heif_nclx_color_profile_set_matrix_coefficients) setMatrix = nullptr;
    decltype(&::heif_image_set_nclx_color_profile) setNclx = nullptr;
};

// What the decoders' calls answer when they succeed.
inline constexpr heif_error kHeifDecoded{heif_error_Ok, heif_suberror_Unspecified, "Success"};

// libheif's record of a decoder of ours, in its first plugin interface (no
// strict mode, no global set-up).
constexpr heif_decoder_plugin HeifDecoderPlugin(const char* (*name)(),
                                                int (*supportsFormat)(heif_compression_format),
                                                heif_error (*newDecoder)(void**), void (*freeDecoder)(void*),
                                                heif_error (*pushData)(void*, const void*, std::size_t),
                                                heif_error (*decodeImage)(void*, heif_image**))
{
    return {
        .plugin_api_version = 1,
        .get_plugin_name = name,
        .init_plugin = nullptr,
        .deinit_plugin = nullptr,
        .does_support_format = supportsFormat,
        .new_decoder = newDecoder,
        .free_decoder = freeDecoder,
        .push_data = pushData,
        .decode_image = decodeImage,
        .set_strict_decoding = nullptr,
        .id_name = nullptr,
    };
}

// Kept for the decoders; set before either is registered.
void UseHeifPictureFunctions(const HeifPictureFunctions& functions);

// One plane of a decoded picture: samples of `bits` bits, one byte each up
// to 8, two (machine order) above.
struct DecodedPlane {
    const std::uint8_t* samples = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
};

// The colour description a coded stream carries (its numbers as in nclx).
struct StreamColours {
    std::uint16_t primaries = 2;
    std::uint16_t transfer = 2;
    std::uint16_t matrix = 2;
    bool fullRange = false;
};

// A new libheif picture holding copies of `planes`: Y alone for grey
// (heif_chroma_monochrome), else Y, Cb and Cr; described by `colours` as
// libheif's own decoders describe theirs. An error when a plane is missing
// or of a depth libheif does not take.
heif_error MakeHeifPicture(heif_chroma chroma, std::span<const DecodedPlane> planes, const StreamColours& colours,
                           heif_image** picture);
