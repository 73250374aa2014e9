#pragma once

#include <libheif/heif_plugin.h>

// A libheif decoder for AV1 pictures (AVIF) on dav1d, ranked above
// libheif's own. It gives the same pictures, decoded on the threads the file
// may use (DecoderThreadsPerFile) with no frames held back, and gives
// dav1d's memory back as soon as the picture is copied out. Its pictures are
// made with the functions UseHeifPictureFunctions was given. Null when dav1d
// cannot be opened; libheif's own decoders then do the work.
const heif_decoder_plugin* Av1DecoderPlugin();
