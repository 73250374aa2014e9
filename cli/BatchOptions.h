#pragma once

#include <string>
#include <vector>

#include "app/BatchSettings.h"
#include "app/SourceShard.h"

// The window's defaults, converting one file per processor core at a time.
inline BatchSettings AllCoresSettings()
{
    BatchSettings settings;
    settings.jobs = 0;
    return settings;
}

// What a plavenor-batch command line asks for.
struct BatchCommandLine {
    // ListScripts prints the names --script accepts and converts nothing.
    // DesktopThumbnail (--thumbnailer) writes the thumbnail of files[0] to
    // files[1]; FillThumbnailCache (--xdg-cache) writes the files' thumbnails
    // into the desktop's cache, at the size thumbnailCacheSize names.
    enum class Action { Convert, ShowHelp, ShowVersion, ListScripts, DesktopThumbnail, FillThumbnailCache };

    Action action = Action::Convert;
    // The job, starting from the window's defaults, with one file per core
    // converted at a time.
    BatchSettings settings = AllCoresSettings();
    // Files and folders in the order given, relative to `directory` when
    // that is set; a folder stands for the image files in it.
    std::vector<std::string> files;
    // -r: folders stand for the image files in their subfolders too, and
    // outputs mirror the subfolders.
    bool recursive = false;
    // --files-from: more paths, one a line, from this file ("-" is standard
    // input), after those on the command line; empty for none.
    std::string filesFrom;
    // -0: the list separates paths by NUL bytes instead of newlines.
    bool nullSeparated = false;
    // --shard K/N: only the sources of this share are converted.
    SourceShard shard;
    // -C: change into this directory before anything else; empty stays.
    std::string directory;
    // No progress bar and no summary; failure lines still go to stderr.
    bool quiet = false;
    // -v: a line "SOURCE -> OUTPUT" on standard output for each file written.
    bool verbose = false;
    // --manifest: the JSON list of what the run made; empty for none.
    std::string manifestPath;
    // --gallery: the HTML page showing it; empty for none.
    std::string galleryPath;
    // --xdg-cache: "normal", "large", "x-large" or "xx-large".
    std::string thumbnailCacheSize;
    // --update: skip what the output folder's catalogue has up to date and
    // remake changed sources in place (app/CatalogueUpdate.h).
    bool update = false;
    // --prune (with --update): remove the outputs of sources gone from the
    // folders given.
    bool prune = false;
    // --dry-run (with --update): print what would be done, write nothing.
    bool dryRun = false;
    // --catalogue: where the catalogue is; empty for the output folder's own.
    std::string catalogue;
    // A usage error in words; when set, nothing is converted.
    std::string error;
    // Options that were taken but will not do what they seem to ask, in
    // words; the command still runs.
    std::vector<std::string> warnings;
};

// Parses the arguments after the program name. Options and files may be
// mixed; "--" ends the options. Value options take "--name VALUE" or
// "--name=VALUE" ("-C DIR" or "-CDIR", the same for -o); short switches may
// be joined ("-rq"). --help and --version win over everything else on the
// line; otherwise an unknown option is the error (with the nearest known
// name as a suggestion), and failing that the first problem on the line.
// Messages name an option by its short name when it has one.
BatchCommandLine ParseBatchCommandLine(const std::vector<std::string>& arguments);

// The --help text, every line at most 80 columns.
std::string BatchUsageText();

// The --version text: the program and its version, the build's date, then
// one line per library in use ("libtiff 4.5.0").
std::string BatchVersionText();
