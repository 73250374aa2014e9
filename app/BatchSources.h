#pragma once

#include <istream>
#include <string>
#include <vector>

#include "app/SourceShard.h"

// The files a job converts once its folders are expanded: plavenor-batch
// for its paths, the window for what is dropped or added on it.
struct BatchSources {
    std::vector<std::string> files;
    // Per file, the subfolder its output mirrors (OutputPlacement::subfolders).
    std::vector<std::string> subfolders;
    // Folders that could not be read, in words.
    std::vector<std::string> problems;
    // Folders that held no image files, in words; not failures.
    std::vector<std::string> notices;
};

// Each path that names a folder (a link to one included) becomes the image
// files in it, found by FindImageFiles (app/ImageFolderWalk.h) with
// `recursive`, never walking into `outputFolder`; every other path stays as
// given, to be converted or reported. `arguments` come from the command
// line, `listed` from a --files-from list.
//
// Output subfolders, with `recursive` only: a found file's folder below the
// folder it was found in, under that folder's own name when two or more
// folders were given (as `cp -r a/x b/y dest` makes dest/x and dest/y); a
// listed file's own folder when its path is relative and stays below the
// working directory ("2024/jan/a.jpg" -> "2024/jan").
//
// Only the files in `shard` are kept (app/SourceShard.h), before anything is
// counted, so that a share's run reports its own files; outputs go to the
// subfolders they get without the shard.
BatchSources ExpandBatchSources(const std::vector<std::string>& arguments, const std::vector<std::string>& listed,
                                bool recursive, const std::string& outputFolder, const SourceShard& shard = {});

// The paths in a list, each ended by `separator` ('\n', or '\0' for lists
// from `find -print0`); the last may lack it. Empty entries are skipped;
// nothing else is trimmed, so any file name but an empty one can be listed.
std::vector<std::string> ReadPathList(std::istream& list, char separator);
