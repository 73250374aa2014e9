/*
 * Turns a failure into the empty image a reader returns.
 */
#include "formats/LoadedImage.h"

#include <utility>

LoadedImage RefuseImage(CodecStatus status, std::string reason)
{
    SetCodecFailure(status, std::move(reason));
    return {};
}
