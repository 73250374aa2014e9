// plavenor-batch: the batch conversion from a shell.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/BatchDriver.h"
#include "app/OutputPath.h"
#include "cli/BatchOptions.h"
#include "app/BatchSources.h"
#include "cli/InterruptSignals.h"
#include "cli/TerminalReporter.h"
#include "script/ScriptList.h"

namespace {

constexpr int kAllWritten = 0;
constexpr int kSomeNotWritten = 1;
constexpr int kUsageError = 2;

// The command line's paths, then those of its --files-from list. False when
// the list cannot be opened.
bool GatherPaths(const BatchCommandLine& commandLine, std::vector<std::string>& paths)
{
    paths = commandLine.files;
    if (commandLine.filesFrom.empty())
        return true;
    const char separator = commandLine.nullSeparated ? '\0' : '\n';
    std::vector<std::string> listed;
    if (commandLine.filesFrom == "-") {
        listed = ReadPathList(std::cin, separator);
    } else {
        std::ifstream list(commandLine.filesFrom, std::ios::binary);
        if (!list)
            return false;
        listed = ReadPathList(list, separator);
    }
    paths.insert(paths.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const BatchCommandLine commandLine = ParseBatchCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (commandLine.action) {
    case BatchCommandLine::Action::ShowHelp:
        std::cout << BatchUsageText();
        return kAllWritten;
    case BatchCommandLine::Action::ShowVersion:
        std::cout << BatchVersionText();
        return kAllWritten;
    case BatchCommandLine::Action::Convert:
    case BatchCommandLine::Action::ListScripts:
        break;
    }
    if (!commandLine.error.empty()) {
        std::cerr << "plavenor-batch: " << commandLine.error << "\nTry 'plavenor-batch --help' for more information.\n";
        return kUsageError;
    }
    if (!commandLine.directory.empty() && chdir(commandLine.directory.c_str()) != 0) {
        std::cerr << "plavenor-batch: cannot change to directory '" << commandLine.directory
                  << "': " << std::strerror(errno) << '\n';
        return kUsageError;
    }

    if (commandLine.action == BatchCommandLine::Action::ListScripts) {
        // Sorted, as the window's list shows them.
        std::vector<std::string> names = FillScriptList();
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            std::cout << name << '\n';
        return kAllWritten;
    }

    std::vector<std::string> paths;
    if (!GatherPaths(commandLine, paths)) {
        std::cerr << "plavenor-batch: cannot read the list '" << commandLine.filesFrom << "': " << std::strerror(errno)
                  << '\n';
        return kUsageError;
    }
    BatchSources sources = ExpandBatchSources(paths, commandLine.recursive);
    for (const std::string& problem : sources.problems)
        std::cerr << "plavenor-batch: " << problem << '\n';
    BatchSettings settings = commandLine.settings;
    if (commandLine.recursive)
        settings.output.subfolders = std::move(sources.subfolders);
    if (std::string failure; !CreateOutputFolders(settings.output, sources.files.size(), failure)) {
        std::cerr << "plavenor-batch: " << failure << '\n';
        return kUsageError;
    }

    InstallInterruptHandlers();
    TerminalReporter reporter(std::cerr, !commandLine.quiet && isatty(STDERR_FILENO));
    ConvertFiles(settings, sources.files, reporter);
    reporter.Finish();

    const int interruptSignal = ReceivedInterruptSignal();
    if (!commandLine.quiet) {
        std::error_code ignored;
        const std::filesystem::path into = settings.output.folder.empty()
                                               ? std::filesystem::current_path(ignored)
                                               : std::filesystem::absolute(settings.output.folder, ignored);
        std::cout << "Converted " << reporter.GetWrittenCount() << " of " << sources.files.size() << " files into "
                  << into.string() << (interruptSignal ? "; interrupted\n" : "\n");
    }
    if (interruptSignal)
        return 128 + interruptSignal;
    const bool allRead = sources.problems.empty();
    return reporter.GetFailedCount() == 0 && allRead ? kAllWritten : kSomeNotWritten;
}
