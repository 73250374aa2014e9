#pragma once

#include <istream>
#include <string>
#include <vector>

// The files a job converts once its folders are expanded: plavenor-batch
// for its paths, the window for what is dropped or added on it.
struct BatchSources {
    std::vector<std::string> files;
    // Per file, the subfolder its output mirrors (OutputPlacement::subfolders).
    std::vector<std::string> subfolders;
    // Folders that could not be read, in words.
    std::vector<std::string> problems;
};

// Each path that names a folder (a link to one included) becomes the image
// files in it, found by FindImageFiles (app/ImageFolderWalk.h) with
// `recursive`; every other path stays as given, to be converted or reported.
BatchSources ExpandBatchSources(const std::vector<std::string>& paths, bool recursive);

// The paths in a list, each ended by `separator` ('\n', or '\0' for lists
// from `find -print0`); the last may lack it. Empty entries are skipped;
// nothing else is trimmed, so any file name but an empty one can be listed.
std::vector<std::string> ReadPathList(std::istream& list, char separator);
