/*
 * A failed conversion adds a message instead of an error; an image without pixels counts as
 * converted and adds none.
 */
#include "job/ColourStage.h"

#include <string>

#include "job/ColourTransformCache.h"

void RunColourStage(CColourTransformCache* transforms, const std::vector<std::uint8_t>& profile, CImage& working,
                    ConversionOutcome& outcome)
{
    if (!transforms || profile.empty())
        return;
    std::string reason;
    if (!transforms->ConvertToSrgb(profile, working, reason))
        outcome.messages.push_back(reason);
}
