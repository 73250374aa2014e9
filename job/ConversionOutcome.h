#pragma once

#include <string>
#include <vector>

// What became of one file of a job.
struct ConversionOutcome {
    // Files written for the source: the normal output, or the numbered files
    // its scripts saved instead. Empty when the file produced no output.
    std::vector<std::string> writtenFiles;
    // Why nothing was written, when writtenFiles is empty.
    std::string failureReason;
    // Problems that did not stop the file, such as a script that failed.
    std::vector<std::string> messages;

    bool Produced() const { return !writtenFiles.empty(); }
};
