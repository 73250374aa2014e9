#pragma once

#include <cstdint>
#include <vector>

#include "job/ConversionOutcome.h"

class CColourTransformCache;
class CImage;

// Converts the thumbnail from its embedded ICC profile to sRGB through
// `transforms`; null `transforms` (colour management off) or an empty
// profile leave it untouched. A profile Little CMS cannot use is ignored:
// the picture keeps its stored values and `outcome.messages` says why.
void RunColourStage(CColourTransformCache* transforms, const std::vector<std::uint8_t>& profile, CImage& working,
                    ConversionOutcome& outcome);
