#include "cli/ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::size_t kLongestName = 40;

// The name's last path part; a longer one keeps its start and its end
// (where the extension and numbering are) around "...".
std::string ShownName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() <= kLongestName)
        return name;
    constexpr std::size_t kEnd = 12;
    return name.substr(0, kLongestName - kEnd - 3) + "..." + name.substr(name.size() - kEnd);
}

} // namespace

std::string FormatTimeLeft(double seconds)
{
    const auto whole = static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0)));
    std::string text = "about ";
    if (whole < 60)
        text += std::to_string(whole) + "s";
    else if (whole < 3600)
        text += std::to_string(whole / 60) + "m " + std::to_string(whole % 60) + "s";
    else
        text += std::to_string(whole / 3600) + "h " + std::to_string(whole % 3600 / 60) + "m";
    return text + " left";
}

std::string FormatProgressLine(std::size_t filesDone, std::size_t fileCount, const std::string& filePath,
                               unsigned int filePercent, std::optional<double> secondsLeft, std::size_t barWidth)
{
    filesDone = std::min(filesDone, fileCount);
    // Whole cells only, so the bar is full exactly when every file is done.
    const std::size_t filled = fileCount == 0 ? barWidth : filesDone * barWidth / fileCount;
    std::string line = "[";
    line.append(filled, '#');
    line.append(barWidth - filled, '-');
    line += "] " + std::to_string(filesDone) + "/" + std::to_string(fileCount) + " files, " +
            (filePath.empty() ? std::string("this file") : ShownName(filePath)) + " " +
            std::to_string(std::min(filePercent, 100u)) + "%";
    if (secondsLeft)
        line += ", " + FormatTimeLeft(*secondsLeft);
    return line;
}
