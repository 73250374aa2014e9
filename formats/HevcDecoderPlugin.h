#pragma once

#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

// The libheif functions the HEVC decoder below builds its pictures with;
// libheif is opened at run time, so they come from the caller's table.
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

// A libheif decoder for HEVC pictures on libde265, ranked above libheif's
// own. It gives the same pictures, but runs libde265 on the threads the
// file may use (DecoderThreadsPerFile): phone and encoder HEVC streams code
// their rows for parallel decoding, which libheif's decoder, with one
// worker, leaves unused. Null when libde265 cannot be opened; libheif's own
// decoder then does the work.
const heif_decoder_plugin* HevcDecoderPlugin(const HeifPictureFunctions& functions);
