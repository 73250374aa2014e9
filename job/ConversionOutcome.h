#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job/OutputPicture.h"

// What became of one file of a job.
struct ConversionOutcome {
    // Files written for the source: the normal output, or the numbered files
    // its scripts saved instead. Empty when the file produced no output.
    std::vector<std::string> writtenFiles;
    // The normal outputs written, one per size and format (none for files scripts saved instead).
    std::vector<OutputPicture> pictures;
    // Why nothing was written, when writtenFiles is empty.
    std::string failureReason;
    // Problems that did not stop the file, such as a script that failed.
    std::vector<std::string> messages;
    // The source was damaged but read (a JPEG cut short or with corrupt
    // data): what its library said, to show with the written output.
    std::string readWarning;
    // The source was read but its output could not be written: the reason
    // names no file, and the disk may be full (ENOSPC), which every later
    // file would run into too.
    bool writeFailed = false;
    bool diskFull = false;
    // The source as shown (after its orientation), once it was read; 0 x 0
    // before that.
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    // When the picture was taken, from its Exif DateTimeOriginal as stored
    // ("YYYY:MM:DD HH:MM:SS"); empty when the file gives none.
    std::string captureDate;

    bool Produced() const { return !writtenFiles.empty(); }
};
