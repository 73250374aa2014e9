#pragma once

// Which resampler makes thumbnails.
enum class ResamplerKind {
    // Box halvings and bicubic interpolation on the stored sample values,
    // with truncating arithmetic and truncated sizes: the original output,
    // byte for byte.
    Classic,
    // Linear light, box halvings with odd edges kept, a Lanczos-3 kernel
    // widened for reduction, premultiplied alpha, rounded arithmetic and
    // sizes rounded to the nearest pixel.
    Linear,
};
