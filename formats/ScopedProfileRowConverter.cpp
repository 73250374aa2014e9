/*
 * Keeps a per-thread converter pointer that scopes set and put back, so a null scope hides an
 * outer converter until it ends.
 */
#include "formats/ScopedProfileRowConverter.h"

namespace {
thread_local ProfileRowConverter* installed = nullptr;
}

ScopedProfileRowConverter::ScopedProfileRowConverter(ProfileRowConverter* converter) : previous_(installed)
{
    installed = converter;
}

ScopedProfileRowConverter::~ScopedProfileRowConverter() { installed = previous_; }

ProfileRowConverter* CurrentProfileRowConverter() { return installed; }
