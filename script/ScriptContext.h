#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/BackgroundComposite.h"
#include "image/Image.h"

// What the pipeline's script stage shares with the script functions. One set
// for the whole process, unlocked: only one script runs at a time.
struct ScriptContext {
    // Output name of the file being converted; Save numbers its files after it.
    std::string outputName;
    // JPEG quality Save uses.
    std::int32_t outputQuality = 75;
    // What Save lays transparent pixels on when the format drops alpha; none
    // drops it as it is.
    std::optional<BackgroundColour> background;
    // Number of the next file Save writes; 1 before the first script of a file.
    std::uint32_t saveCounter = 1;
    // 1 / the number of scripts, and the per-file progress (0-100) the
    // earlier scripts of the file already used.
    float progressStep = 1.0f;
    std::uint32_t progressBase = 0;
    // The working image while a script runs, null at all other times.
    CImage* currentImage = nullptr;
    // The working image as it was when the current script started; no pixels
    // between scripts.
    CImage snapshotImage;
    // Files Save wrote for the current file, and why any of its saves wrote nothing.
    std::vector<std::string> savedFiles;
    std::vector<std::string> saveFailures;
};

extern ScriptContext scriptContext;
