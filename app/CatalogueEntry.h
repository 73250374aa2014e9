#pragma once

#include <string>

#include "app/FileStamp.h"

// One output a catalogue recorded: a source converted with one set of
// settings. Paths are absolute.
struct CatalogueEntry {
    // The source's canonical path, and its size and time (no inode) when
    // the output was made from it.
    std::string source;
    // OutputSettingsDigest of the settings it was made with.
    std::string settings;
    FileStamp sourceStamp;
    // The output as it was put in place: empty while none is confirmed.
    std::string output;
    FileStamp outputStamp;
    std::string outputDigest;
    // A move begun and not yet confirmed: the file waiting under
    // `pendingTemporary` is to become `pendingOutput`. Recorded before the
    // move and cleared after it, so that a run killed between the two is
    // finished by the next one.
    std::string pendingOutput;
    std::string pendingTemporary;
    FileStamp pendingStamp;
    std::string pendingDigest;
    FileStamp pendingSourceStamp;

    bool HasOutput() const { return !output.empty(); }
    bool IsPending() const { return !pendingOutput.empty(); }
};
