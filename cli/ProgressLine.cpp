#include "cli/ProgressLine.h"

#include <algorithm>

std::string FormatProgressLine(std::size_t filesDone, std::size_t fileCount, unsigned int filePercent,
                               std::size_t barWidth)
{
    filesDone = std::min(filesDone, fileCount);
    // Whole cells only, so the bar is full exactly when every file is done.
    const std::size_t filled = fileCount == 0 ? barWidth : filesDone * barWidth / fileCount;
    std::string line = "[";
    line.append(filled, '#');
    line.append(barWidth - filled, '-');
    line += "] " + std::to_string(filesDone) + "/" + std::to_string(fileCount) + " files, this file " +
            std::to_string(std::min(filePercent, 100u)) + "%";
    return line;
}
