/*
 * Holds a per-thread pointer to the caller's blocks, restored when a scope ends; nothing is
 * copied, so the blocks must outlive the scope.
 */
#include "formats/ScopedEncodeMetadata.h"

namespace {

thread_local const MetadataBlocks* currentBlocks = nullptr;

} // namespace

ScopedEncodeMetadata::ScopedEncodeMetadata(const MetadataBlocks& blocks) : outer(currentBlocks)
{
    currentBlocks = &blocks;
}

ScopedEncodeMetadata::~ScopedEncodeMetadata()
{
    currentBlocks = outer;
}

const MetadataBlocks* ScopedEncodeMetadata::Current()
{
    return currentBlocks;
}
