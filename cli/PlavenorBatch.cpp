// plavenor-batch: the batch conversion from a shell.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/BatchDriver.h"
#include "cli/BatchOptions.h"
#include "cli/InterruptSignals.h"
#include "cli/TerminalReporter.h"
#include "script/ScriptList.h"

namespace {

constexpr int kAllWritten = 0;
constexpr int kSomeNotWritten = 1;
constexpr int kUsageError = 2;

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

    InstallInterruptHandlers();
    TerminalReporter reporter(std::cerr, !commandLine.quiet && isatty(STDERR_FILENO));
    ConvertFiles(commandLine.settings, commandLine.files, reporter);
    reporter.Finish();

    const int interruptSignal = ReceivedInterruptSignal();
    if (!commandLine.quiet) {
        std::error_code ignored;
        std::cout << "Converted " << reporter.GetWrittenCount() << " of " << commandLine.files.size()
                  << " files into " << std::filesystem::current_path(ignored).string()
                  << (interruptSignal ? "; interrupted\n" : "\n");
    }
    if (interruptSignal)
        return 128 + interruptSignal;
    return reporter.GetFailedCount() == 0 ? kAllWritten : kSomeNotWritten;
}
