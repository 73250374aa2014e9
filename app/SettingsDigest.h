#pragma once

#include <string>

#include "app/BatchSettings.h"

// Raised whenever equal settings start to give different output bytes (a
// resampler, codec option or stage order changed), so that catalogued
// outputs made before are made again.
inline constexpr int kPipelineVersion = 1;

// A digest of what decides an output's bytes: the pipeline version, the
// format with the quality it uses (none for PNG, BMP, TGA and TIF; none
// for lossless WebP), the sizing mode with its box (no box when the
// image keeps its size), shrink-only, auto-crop, RGBA, the filter, the
// photo switches, the background, --fast, and each chosen script's name
// and contents in order. Settings that only say how the run goes (jobs,
// output placement) or which files are refused (the pixel limit) are left
// out, so changing them keeps the outputs made.
std::string OutputSettingsDigest(const BatchSettings& settings);
