// plavenor-batch: the batch conversion from a shell.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/BatchDriver.h"
#include "app/BatchManifest.h"
#include "app/CatalogueRefused.h"
#include "app/CatalogueUpdate.h"
#include "app/GalleryPage.h"
#include "app/OutputName.h"
#include "app/RecordingBatchObserver.h"
#include "app/RunSummaryFile.h"
#include "app/OutputPath.h"
#include "cli/BatchOptions.h"
#include "app/BatchSources.h"
#include "cli/BatchScripts.h"
#include "cli/DesktopThumbnailCommands.h"
#include "cli/InterruptSignals.h"
#include "cli/TerminalReporter.h"
#include "cli/VerboseFileLog.h"
#include "formats/FormatTable.h"
#include "script/ScriptFolder.h"
#include "script/ScriptList.h"

namespace {

constexpr int kAllWritten = 0;
constexpr int kSomeNotWritten = 1;
constexpr int kUsageError = 2;

// The paths of the command line's --files-from list, if it has one. False
// when the list cannot be opened.
bool ReadListedPaths(const BatchCommandLine& commandLine, std::vector<std::string>& listed)
{
    // No list was asked for: success, with the paths left empty.
    if (commandLine.filesFrom.empty())
        return true;
    // A null separator lets the listed paths contain newlines.
    const char separator = commandLine.nullSeparated ? '\0' : '\n';
    if (commandLine.filesFrom == "-") {
        listed = ReadPathList(std::cin, separator);
    } else {
        std::ifstream list(commandLine.filesFrom, std::ios::binary);
        if (!list)
            return false;
        listed = ReadPathList(list, separator);
    }
    return true;
}

// --update --dry-run: one line per source and per output --prune would
// remove, nothing written.
void PrintDryRun(CatalogueUpdate& update, const BatchCommandLine& commandLine, const BatchSettings& settings,
                 const std::vector<std::string>& files)
{
    // Supplies the extension for the planned names; with an unknown format the loop below prints
    // no plan lines.
    const ImageFormat* format = FindImageFormat(settings.outputFormat);
    for (std::size_t index = 0; format && index < files.size(); ++index)
        std::cout << update.DescribePlan(index, files[index],
                                         WantedOutputPath(settings.output, index, files[index], format->extensions[0]))
                  << '\n';
    // The update was constructed with the dry-run flag, so the call that prunes in a real run
    // serves here as the listing.
    if (commandLine.prune)
        for (const CatalogueUpdate::PrunedOutput& pruned : update.Prune(commandLine.files))
            std::cout << (pruned.kept ? "keep changed " : "remove ") << pruned.output << " (source " << pruned.source
                      << " is gone)\n";
}

// Writes the run's --manifest and --gallery files; false when one could not be.
bool WriteRunSummaries(const BatchCommandLine& commandLine, const BatchManifest& manifest)
{
    bool written = true;
    // A failure is noted but does not stop the other file from being attempted.
    const auto write = [&written](const std::string& path, const std::string& text) {
        if (std::string failure; !WriteRunSummaryFile(path, text, failure)) {
            std::cerr << "plavenor-batch: " << failure << '\n';
            written = false;
        }
    };
    if (!commandLine.manifestPath.empty())
        write(commandLine.manifestPath, manifest.ToJson());
    if (!commandLine.galleryPath.empty()) {
        // Empty when the gallery path is a bare file name such as "page.html".
        const std::string pageFolder = std::filesystem::path(commandLine.galleryPath).parent_path().string();
        write(commandLine.galleryPath, MakeGalleryPage(manifest.Entries(), pageFolder));
    }
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    const BatchCommandLine commandLine = ParseBatchCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Help and version are answered before the error text is looked at, so they return success
    // even when the line has an error. The other actions are listed without a default and go on
    // below.
    switch (commandLine.action) {
    case BatchCommandLine::Action::ShowHelp:
        std::cout << BatchUsageText();
        return kAllWritten;
    case BatchCommandLine::Action::ShowVersion:
        std::cout << BatchVersionText();
        return kAllWritten;
    case BatchCommandLine::Action::Convert:
    case BatchCommandLine::Action::ListScripts:
    case BatchCommandLine::Action::DesktopThumbnail:
    case BatchCommandLine::Action::FillThumbnailCache:
        break;
    }
    if (!commandLine.error.empty()) {
        std::cerr << "plavenor-batch: " << commandLine.error << "\nTry 'plavenor-batch --help' for more information.\n";
        return kUsageError;
    }
    for (const std::string& warning : commandLine.warnings)
        std::cerr << "plavenor-batch: warning: " << warning << '\n';
    // Must come before relative paths are used: the list file, the sources, the output folder and
    // the summary files are all opened after this and so are taken from the new directory.
    if (!commandLine.directory.empty() && chdir(commandLine.directory.c_str()) != 0) {
        std::cerr << "plavenor-batch: cannot change to directory '" << commandLine.directory
                  << "': " << std::strerror(errno) << '\n';
        return kUsageError;
    }

    // These two actions return early, so neither checks the run's scripts nor expands sources.
    if (commandLine.action == BatchCommandLine::Action::DesktopThumbnail)
        return RunDesktopThumbnailer(commandLine);
    if (commandLine.action == BatchCommandLine::Action::ListScripts) {
        // Sorted, as the window's list shows them.
        std::vector<std::string> names = FillScriptList(FindScriptFolder(RunningProgramFolder()));
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            std::cout << name << '\n';
        return kAllWritten;
    }

    // The command line stays constant; this copy receives the resolved script names and, later,
    // the subfolders.
    BatchSettings settings = commandLine.settings;
    if (std::string problem; !PrepareBatchScripts(settings, problem)) {
        std::cerr << "plavenor-batch: " << problem << '\n';
        return kUsageError;
    }
    std::vector<std::string> listed;
    if (!ReadListedPaths(commandLine, listed)) {
        std::cerr << "plavenor-batch: cannot read the list '" << commandLine.filesFrom << "': " << std::strerror(errno)
                  << '\n';
        return kUsageError;
    }
    // Problems and notices are both printed, but only problems count against the exit status: the
    // run goes on with the files that were found and then returns 1.
    BatchSources sources =
        ExpandBatchSources(commandLine.files, listed, commandLine.recursive, commandLine.settings.output.folder,
                           commandLine.shard);
    for (const std::string& problem : sources.problems)
        std::cerr << "plavenor-batch: " << problem << '\n';
    for (const std::string& notice : sources.notices)
        std::cerr << "plavenor-batch: " << notice << '\n';
    // Passes on whether all sources could be expanded, since that decides the status when no
    // thumbnail failed. The command builds its own settings from the command line, not from the
    // copy above.
    if (commandLine.action == BatchCommandLine::Action::FillThumbnailCache)
        return RunThumbnailCacheFill(commandLine, sources.files, sources.problems.empty());
    // Must precede the output folder checks and the catalogue, which both take these settings. The
    // subfolders are moved out, so the sources no longer hold them afterwards; the file list is
    // untouched.
    if (commandLine.recursive)
        settings.output.subfolders = std::move(sources.subfolders);
    // An output place that cannot be written is one error before any file is read.
    if (std::string failure;
        !commandLine.dryRun && (!CreateOutputFolders(settings.output, sources.files.size(), failure) ||
                                !CheckOutputFoldersWritable(settings.output, sources.files.size(), failure))) {
        std::cerr << "plavenor-batch: " << failure << '\n';
        return kUsageError;
    }
    // Stays null without --update, and the conversion below is then handed a null pointer.
    std::unique_ptr<CatalogueUpdate> update;
    if (commandLine.update) {
        // Only a refused catalogue becomes a usage error here; other exceptions pass through this
        // block.
        try {
            update = std::make_unique<CatalogueUpdate>(
                commandLine.catalogue.empty() ? DefaultCataloguePath(settings.output.folder) : commandLine.catalogue,
                settings, commandLine.dryRun);
            update->Plan(sources.files);
        } catch (const CatalogueRefused& refusal) {
            std::cerr << "plavenor-batch: " << refusal.what() << '\n';
            return kUsageError;
        }
        // Returns before the signal handlers are installed and before the conversion. Source
        // problems still make the status 1.
        if (commandLine.dryRun) {
            PrintDryRun(*update, commandLine, settings, sources.files);
            return sources.problems.empty() ? kAllWritten : kSomeNotWritten;
        }
    }

    // From here on a first Ctrl+C no longer ends the process by itself; it is recorded, and the
    // reporter's StopRequested answers true.
    InstallInterruptHandlers();
    // With -v the lines on standard output show the progress instead of the bar.
    TerminalReporter reporter(std::cerr, !commandLine.quiet && !commandLine.verbose && isatty(STDERR_FILENO));
    // The observers wrap each other by reference: the recorder passes to the verbose log or
    // straight to the reporter, and the log passes to the reporter. The reporter must therefore be
    // declared before the log, and the log before the recorder.
    VerboseFileLog verboseLog(reporter, std::cout);
    BatchManifest manifest;
    // The cast gives both branches a common type; the two observer classes are otherwise
    // unrelated, and the conditional would not compile.
    RecordingBatchObserver recorder(commandLine.verbose ? static_cast<BatchObserver&>(verboseLog) : reporter,
                                    manifest);
    ConvertFiles(settings, sources.files, recorder, update.get());
    // Clears the progress line before anything else is printed, so that later messages do not land
    // on it.
    reporter.Finish();
    std::size_t removed = 0;
    // An interrupted run removes no outputs. Prune gets the arguments as named on the command
    // line, because a source that is gone cannot appear in the expanded list.
    if (update && commandLine.prune && !ReceivedInterruptSignal()) {
        for (const CatalogueUpdate::PrunedOutput& pruned : update->Prune(commandLine.files)) {
            if (pruned.kept)
                std::cerr << "plavenor-batch: warning: kept '" << pruned.output
                          << "', changed since it was made; its source " << pruned.source << " is gone\n";
            else if (commandLine.verbose)
                std::cout << "removed " << pruned.output << '\n';
            // Kept outputs do not count: three entries with one kept give 2 removed.
            removed += pruned.kept ? 0 : 1;
        }
    }
    // Also after an interrupt: the manifest then lists what was done.
    const bool summariesWritten = WriteRunSummaries(commandLine, manifest);

    // Read after the summaries, so a signal that arrives while they are written still shows in the
    // text and the status.
    const int interruptSignal = ReceivedInterruptSignal();
    if (!commandLine.quiet) {
        // The error codes keep a folder that cannot be determined from throwing; the summary line
        // then shows an empty path.
        std::error_code ignored;
        const std::filesystem::path into = settings.output.folder.empty()
                                               ? std::filesystem::current_path(ignored)
                                               : std::filesystem::absolute(settings.output.folder, ignored);
        std::cout << "Converted " << reporter.GetWrittenCount() << " of " << sources.files.size() << " files into "
                  << into.string();
        if (update)
            std::cout << " (" << reporter.GetUpToDateCount() << " up to date"
                      << (commandLine.prune ? ", " + std::to_string(removed) + " removed" : std::string()) << ")";
        // An interrupt takes precedence over a full disk in the wording, as it does in the status
        // below.
        std::cout << (interruptSignal ? "; interrupted\n" : reporter.GetStopReason() ? "; the disk is full\n" : "\n");
    }
    // SIGINT, number 2, gives 130, whatever the file counts say.
    if (interruptSignal)
        return 128 + interruptSignal;
    // Success needs all of these: no failed file, no source problem, no early stop and both
    // summaries written where asked for. Files already up to date do not count against it.
    const bool allRead = sources.problems.empty();
    return reporter.GetFailedCount() == 0 && allRead && !reporter.GetStopReason() && summariesWritten
               ? kAllWritten
               : kSomeNotWritten;
}
