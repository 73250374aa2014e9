#pragma once

#include <string>
#include <vector>

#include "cli/BatchOptions.h"

// plavenor-batch --thumbnailer: the thumbnail of the command line's INPUT
// (a path, or a file:// URI as file managers pass it) written to exactly
// OUTPUT in the -s box. Returns the exit status: 0 when written, 1 with
// the reason on standard error and nothing written otherwise.
int RunDesktopThumbnailer(const BatchCommandLine& commandLine);

// plavenor-batch --xdg-cache: the thumbnails of `files` (folders already
// expanded) written into the desktop's thumbnail cache, --jobs at a time.
// Failures go to standard error, the counts to standard output unless
// quiet. Returns the exit status: 0 when no file failed and
// `sourcesComplete`, 1 otherwise, 2 when there is no cache folder.
int RunThumbnailCacheFill(const BatchCommandLine& commandLine, const std::vector<std::string>& files,
                          bool sourcesComplete);
