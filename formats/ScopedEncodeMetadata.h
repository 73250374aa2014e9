#pragma once

#include "formats/MetadataBlocks.h"

// While it exists, writers on this thread that take metadata at encode time
// (AVIF) embed `blocks`, already made fit for the picture they write.
class ScopedEncodeMetadata {
public:
    explicit ScopedEncodeMetadata(const MetadataBlocks& blocks);
    ~ScopedEncodeMetadata();
    ScopedEncodeMetadata(const ScopedEncodeMetadata&) = delete;
    ScopedEncodeMetadata& operator=(const ScopedEncodeMetadata&) = delete;

    // This thread's blocks; null when none are set.
    static const MetadataBlocks* Current();

private:
    const MetadataBlocks* outer;
};
