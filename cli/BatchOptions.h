#pragma once

#include <string>
#include <vector>

#include "app/BatchSettings.h"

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
    enum class Action { Convert, ShowHelp, ShowVersion, ListScripts };

    Action action = Action::Convert;
    // The job, starting from the window's defaults, with one file per core
    // converted at a time.
    BatchSettings settings = AllCoresSettings();
    // Files in the order given, relative to `directory` when that is set.
    std::vector<std::string> files;
    // -C: change into this directory before anything else; empty stays.
    std::string directory;
    // No progress bar and no summary; failure lines still go to stderr.
    bool quiet = false;
    // A usage error in words; when set, nothing is converted.
    std::string error;
};

// Parses the arguments after the program name. Options and files may be
// mixed; "--" ends the options. Value options take "--name VALUE" or
// "--name=VALUE" ("-C DIR" or "-CDIR"). --help and --version win over
// everything else on the line; otherwise the first problem found is the error.
BatchCommandLine ParseBatchCommandLine(const std::vector<std::string>& arguments);

// The --help text.
const char* BatchUsageText();

// The --version text: the program and its version, the build's date, then
// one line per library in use ("libtiff 4.5.0").
std::string BatchVersionText();
