#pragma once

#include <cstddef>
#include <optional>
#include <string>

// One line showing the job's two bars as text: a bar of `barWidth` cells for
// the files done, the count, the current file's name (its last path part,
// shortened to at most 40 characters) and share, and once known the time
// left, e.g. "[######------] 3/6 files, IMG_0042.jpg 40%, about 1m 20s left".
// Without a name the share reads "this file 40%".
std::string FormatProgressLine(std::size_t filesDone, std::size_t fileCount, const std::string& filePath,
                               unsigned int filePercent, std::optional<double> secondsLeft, std::size_t barWidth);

// "about 40s left", "about 3m 20s left", "about 2h 5m left": whole seconds,
// and no seconds from an hour on.
std::string FormatTimeLeft(double seconds);
