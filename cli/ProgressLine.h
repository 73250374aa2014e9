#pragma once

#include <cstddef>
#include <string>

// One line showing the job's two bars as text: a bar of `barWidth` cells for
// the files done, then the count and the current file's share, e.g.
// "[######------] 3/6 files, this file 40%".
std::string FormatProgressLine(std::size_t filesDone, std::size_t fileCount, unsigned int filePercent,
                               std::size_t barWidth);
