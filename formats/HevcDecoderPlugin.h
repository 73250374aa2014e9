#pragma once

#include <libheif/heif_plugin.h>

// A libheif decoder for HEVC pictures on libde265, ranked above libheif's
// own. It gives the same pictures, but runs libde265 on the threads the
// file may use (DecoderThreadsPerFile): encoders code a picture's rows for
// parallel decoding, which libheif's decoder, with one worker, leaves
// unused. Its pictures are made with the functions UseHeifPictureFunctions
// was given. Null when libde265 cannot be opened; libheif's own decoder
// then does the work.
const heif_decoder_plugin* HevcDecoderPlugin();
