#pragma once

#include <cstddef>
#include <string>

#include "job/ConversionOutcome.h"

// What became of one file of a batch, as the observer sees it.
struct BatchFileReport {
    // Position of the file in the job's list, from 0.
    std::size_t index = 0;
    // The path as given to the job.
    std::string sourcePath;
    // The bare name the output was to get in the working directory, after
    // the collision rule.
    std::string outputName;
    // With --update: the catalogue's output of this source was already up
    // to date (outputName names it), so nothing was converted or written.
    bool upToDate = false;
    // Files written (the output, or the numbered files scripts saved
    // instead), or why nothing was written.
    ConversionOutcome outcome;
};
