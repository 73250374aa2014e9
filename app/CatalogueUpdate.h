#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/BatchSettings.h"
#include "app/CatalogueEntry.h"
#include "app/FileStamp.h"
#include "app/OutputCatalogue.h"

// Where an output folder's catalogue is kept unless told otherwise:
// FOLDER/.plavenor/catalogue.sqlite (the working directory for "").
std::string DefaultCataloguePath(const std::string& outputFolder);

// What --update does with one source.
enum class UpdateAction {
    // Nothing recorded for these settings: made and named by the usual rule.
    Make,
    // Recorded, but the source changed or the output is gone: made again
    // in place of the recorded output.
    Remake,
    // Recorded, unchanged and still in place: no image work at all.
    UpToDate,
};

// One run with --update (plavenor-batch, or a drop on the window with
// "Skip Thumbnails Already Made"): decides for each source what to do from
// the catalogue, and puts each converted file in place so that the
// catalogue and the folder agree at every moment a run can be killed.
//
// A commit holds an exclusive lock next to the catalogue (so commits of
// runs side by side take turns), records the intended move, moves, then
// confirms; a move that a killed run left recorded and unconfirmed is
// finished or undone by the next commit or run, and the hidden files a
// killed run left in the output folders are removed by the next run.
class CatalogueUpdate {
public:
    // Opens (or creates) the catalogue at `cataloguePath`. With `dryRun`
    // nothing is ever written, the catalogue not created when missing.
    // Throws CatalogueRefused.
    CatalogueUpdate(const std::string& cataloguePath, const BatchSettings& settings, bool dryRun);
    ~CatalogueUpdate();
    CatalogueUpdate(const CatalogueUpdate&) = delete;
    CatalogueUpdate& operator=(const CatalogueUpdate&) = delete;

    // Decides for each of `files`, the job's list, with one catalogue read
    // and a stat of each source and recorded output; not opening any of
    // them. Without a dry run, first finishes what killed runs left.
    void Plan(const std::vector<std::string>& files);

    UpdateAction ActionFor(std::size_t index) const { return plans[index].action; }
    // The output recorded for file `index` (for UpToDate and Remake), as
    // reports show paths: relative to the working directory when below it.
    std::string RecordedOutput(std::size_t index) const;

    // The result of putting one converted file in place.
    struct Placement {
        // The name the output took; empty on failure.
        std::string name;
        // Another run made the same output meanwhile: the file was dropped
        // and `name` is that run's output.
        bool upToDate = false;
        // A warning for the file's report (a changed output kept).
        std::string warning;
        std::string failure;
    };
    // Puts the finished file `temporary` (in the output's folder) in place
    // as the output of file `index`, whose usual name is `wanted`: over the
    // recorded output when the file there is still exactly the recorded one,
    // otherwise under the first free name of the collision rule. Never
    // replaces a file the catalogue does not know or that changed since.
    Placement Commit(std::size_t index, const std::string& temporary, const std::string& wanted);

    // What a dry run prints for file `index` (`source` as given, `wanted`
    // its usual output name): "skip SOURCE (up to date: OUTPUT)",
    // "replace OUTPUT from SOURCE" or "make OUTPUT from SOURCE", the last
    // with "; keeping changed 'OLD'" when the recorded output was changed.
    std::string DescribePlan(std::size_t index, const std::string& source, const std::string& wanted) const;

    // An output --prune found whose source is gone.
    struct PrunedOutput {
        std::string output;
        std::string source;
        // Changed since it was made: kept, and no longer recorded.
        bool kept = false;
    };
    // The outputs recorded, with any settings, for sources below the
    // folders among `arguments` that no longer exist: each removed with its
    // row, and the folders below the output folder that this leaves empty
    // removed too. One changed since it was made is kept and forgotten. A
    // dry run only lists them.
    std::vector<PrunedOutput> Prune(const std::vector<std::string>& arguments);

private:
    struct SourcePlan {
        std::string source;
        std::optional<FileStamp> sourceStamp;
        UpdateAction action = UpdateAction::Make;
        std::string recordedOutput;
        // The recorded output is still exactly the file that was made.
        bool recordedIntact = false;
    };

    void FinishKilledRuns(const std::vector<std::string>& files);
    void FinishPendingMove(CatalogueEntry& entry);
    Placement PlaceNew(CatalogueEntry& entry, const std::string& temporary, const std::string& wanted);
    Placement PlaceOver(CatalogueEntry& entry, const std::string& temporary, const std::string& wanted);
    std::string ShownPath(const std::string& absolutePath) const;
    std::string KeptWarning(const std::string& keptOutput, const std::string& newName) const;
    std::string CanonicalSource(const std::string& path, bool plainFile);

    BatchSettings settings;
    std::string settingsDigest;
    std::string lockPath;
    std::string workingFolder;
    bool dryRun;
    std::unique_ptr<OutputCatalogue> catalogue;
    OutputCatalogue::Run thisRun;
    bool registered = false;
    std::vector<SourcePlan> plans;
    // Canonical folders, ending in '/', by the folder as given, so that each
    // folder is resolved once however many sources it holds.
    std::unordered_map<std::string, std::string> canonicalFolders;
    std::string lastFolder;
    const std::string* lastCanonicalFolder = nullptr;
};
