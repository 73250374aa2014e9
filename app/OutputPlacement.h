#pragma once

#include <string>
#include <vector>

// Where a job's outputs go and what they are called (see app/OutputPath.h).
struct OutputPlacement {
    // The folder outputs go into; empty for the working directory.
    std::string folder;
    // The output name before its extension, "%s" standing for the source's
    // name without its last extension ("tn_%s"); empty means "%s".
    std::string nameTemplate;
    // Per file of the job, in list order: the folder below `folder` its
    // output goes into, mirroring where a folder walk found it ("2024/jan");
    // files past the end, and empty entries, go into `folder` itself.
    std::vector<std::string> subfolders;

    bool operator==(const OutputPlacement&) const = default;
};
