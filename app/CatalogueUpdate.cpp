/*
 * Keeps a catalogue of which output was made from which source, so that unchanged sources are
 * skipped and a killed run can be finished. Plan comes first: it cleans up after dead runs,
 * registers this one and fills the plans that Commit and DescribePlan index. Commit then records
 * each move as pending, makes it and confirms it, holding a file lock shared with other runs.
 * Prune drops entries whose source is gone. A dry run writes nothing to the catalogue and may have
 * none to read.
 */
#include "app/CatalogueUpdate.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "app/CatalogueRefused.h"
#include "app/ExclusiveFileLock.h"
#include "app/FolderEntryStamps.h"
#include "app/KillPoint.h"
#include "app/OutputName.h"
#include "app/OutputPath.h"
#include "app/SettingsDigest.h"
#include "app/Sha256Digest.h"
#include "formats/NoReplaceCommit.h"

namespace fs = std::filesystem;

namespace {

// Works on the text alone: links stay unresolved, unlike with realpath.
std::string AbsolutePath(const std::string& path)
{
    std::error_code ignored;
    return fs::absolute(path, ignored).lexically_normal().string();
}

std::string HostName()
{
    // One byte more than is passed to gethostname, and zeroed, so the name stays terminated even
    // if it is cut short.
    char name[HOST_NAME_MAX + 1] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

bool ProcessIsGone(long pid)
{
    // Signal 0 sends nothing and just checks the process. A failure such as EPERM means it exists
    // under another user, so ESRCH alone counts as gone.
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the hidden files a run of process `pid` writes before putting
// them in place (app/ParallelBatch.cpp, and a writer's partial file of one)
// from `folder`.
void RemoveTemporaryFilesOf(long pid, const std::string& folder)
{
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (!directory)
        return;
    // The dash after the number keeps process 12 from matching the files of process 123.
    const std::string own = ".plavenor-" + std::to_string(pid) + "-";
    const std::string partial = "." + own;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    while (const dirent* entry = readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(own) || name.starts_with(partial))
            unlink((prefix + std::string(name)).c_str());
    }
    closedir(directory);
}

// Removes `folder` and then its parents while they are empty, up to and
// without `root`.
void RemoveEmptyFolders(std::string folder, const std::string& root)
{
    // The slash keeps "/out" from matching "/output", and makes the loop end at the root itself.
    // rmdir refuses a folder that still holds something, which ends the loop as well.
    const std::string prefix = root == "/" ? root : root + '/';
    while (folder.starts_with(prefix) && rmdir(folder.c_str()) == 0)
        folder = fs::path(folder).parent_path().string();
}

// False for a missing file as well as for a changed one.
bool IsOutputAsRecorded(const std::string& output, const FileStamp& recorded)
{
    const std::optional<FileStamp> now = StampOfEntry(output);
    return now && *now == recorded;
}

// The entry with the move it recorded confirmed.
void ConfirmPendingMove(CatalogueEntry& entry)
{
    entry.output = entry.pendingOutput;
    entry.outputStamp = entry.pendingStamp;
    entry.outputDigest = entry.pendingDigest;
    entry.sourceStamp = entry.pendingSourceStamp;
    entry.pendingOutput.clear();
    entry.pendingTemporary.clear();
    entry.pendingDigest.clear();
    entry.pendingStamp = {};
    entry.pendingSourceStamp = {};
}

// Leaves the confirmed output and its stamps alone, so an earlier output stays on record when its
// replacement fails.
void DropPendingMove(CatalogueEntry& entry)
{
    entry.pendingOutput.clear();
    entry.pendingTemporary.clear();
    entry.pendingDigest.clear();
    entry.pendingStamp = {};
    entry.pendingSourceStamp = {};
}

} // namespace

std::string CatalogueUpdate::KeptWarning(const std::string& keptOutput, const std::string& newName) const
{
    return "kept '" + ShownPath(keptOutput) + "', changed since it was made; the new output is '" + newName + "'";
}

std::string DefaultCataloguePath(const std::string& outputFolder)
{
    // An empty folder gives "./.plavenor/catalogue.sqlite", and "out/" gets no second slash.
    const std::string folder = outputFolder.empty() ? std::string(".") : outputFolder;
    return folder + (folder.back() == '/' ? "" : "/") + ".plavenor/catalogue.sqlite";
}

CatalogueUpdate::CatalogueUpdate(const std::string& cataloguePath, const BatchSettings& jobSettings, bool dry)
    : settings(jobSettings), settingsDigest(OutputSettingsDigest(jobSettings)),
      lockPath(OutputCatalogue::LockPath(cataloguePath)),
      dryRun(dry), thisRun{HostName(), static_cast<long>(getpid())}
{
    // Kept for ShownPath, which shortens paths below the folder the run started in.
    std::error_code ignored;
    workingFolder = fs::current_path(ignored).string();
    if (dryRun)
        catalogue = OutputCatalogue::OpenToRead(cataloguePath);
    else
        catalogue = std::make_unique<OutputCatalogue>(cataloguePath);
}

CatalogueUpdate::~CatalogueUpdate()
{
    // Set once FinishKilledRuns has added this run, so a dry run, or one whose Plan failed before
    // that, has nothing to remove. An exception must not leave a destructor, hence the catch.
    if (!registered)
        return;
    try {
        catalogue->RemoveRun(thisRun);
    } catch (const std::exception&) {
        // The next run finds this one gone and finishes after it.
    }
}

std::string CatalogueUpdate::ShownPath(const std::string& absolutePath) const
{
    // With "/work" as working folder, "/work/out/a.jpg" is shown as "out/a.jpg" and
    // "/workshop/a.jpg" stays whole.
    const std::string prefix = workingFolder == "/" ? workingFolder : workingFolder + '/';
    return absolutePath.starts_with(prefix) ? absolutePath.substr(prefix.size()) : absolutePath;
}

std::string CatalogueUpdate::RecordedOutput(std::size_t index) const
{
    return ShownPath(plans[index].recordedOutput);
}

// Gives the key a source is looked up by, so different spellings of one path meet in one entry.
// Resolving a plain file's folder once and reusing it saves a realpath call for each file.
std::string CatalogueUpdate::CanonicalSource(const std::string& path, bool plainFile)
{
    // A link is resolved whole; a file takes its folder's canonical path.
    if (!plainFile) {
        // realpath allocates the result, so it is freed here; a null result falls back to the
        // textual absolute path, and free accepts null.
        char* resolved = realpath(path.c_str(), nullptr);
        const std::string canonical = resolved ? resolved : AbsolutePath(path);
        std::free(resolved);
        return canonical;
    }
    // "a/b.jpg" has the folder "a", "/b.jpg" the folder "/" and "b.jpg" the folder ".".
    const std::size_t slash = path.find_last_of('/');
    const std::string_view folder = slash == std::string::npos ? std::string_view(".")
                                    : slash == 0                ? std::string_view("/")
                                                                : std::string_view(path).substr(0, slash);
    // Sources come folder by folder: the last one is the likely one.
    if (folder != lastFolder) {
        lastFolder = folder;
        auto [known, added] = canonicalFolders.try_emplace(lastFolder);
        if (added) {
            char* resolved = realpath(lastFolder.c_str(), nullptr);
            known->second = resolved ? resolved : AbsolutePath(lastFolder);
            // Stored with its slash so that the file name can simply be appended; the root already
            // ends in one.
            if (known->second != "/")
                known->second += '/';
            std::free(resolved);
        }
        // Points into the map, so the map must keep its elements in place while others are added.
        lastCanonicalFolder = &known->second;
    }
    const std::string_view name = slash == std::string::npos ? std::string_view(path)
                                                              : std::string_view(path).substr(slash + 1);
    std::string canonical;
    canonical.reserve(lastCanonicalFolder->size() + name.size());
    canonical += *lastCanonicalFolder;
    canonical += name;
    return canonical;
}

// Settles a move that was recorded but not confirmed, by looking at which name holds the new file.
// The lock must be held, or a move another run is still making could be taken for a dead one.
void CatalogueUpdate::FinishPendingMove(CatalogueEntry& entry)
{
    if (IsOutputAsRecorded(entry.pendingOutput, entry.pendingStamp)) {
        // Moved: what waits under the hidden name now is the output it replaced.
        if (entry.HasOutput() && IsOutputAsRecorded(entry.pendingTemporary, entry.outputStamp))
            unlink(entry.pendingTemporary.c_str());
        ConfirmPendingMove(entry);
    } else {
        // The new file did not arrive, so it is deleted if it still waits unchanged, and the
        // previous output, if any, stays on record.
        if (IsOutputAsRecorded(entry.pendingTemporary, entry.pendingStamp))
            unlink(entry.pendingTemporary.c_str());
        DropPendingMove(entry);
    }
    catalogue->Put(entry);
}

void CatalogueUpdate::FinishKilledRuns(const std::vector<std::string>& files)
{
    const ExclusiveFileLock lock(lockPath);
    std::vector<OutputCatalogue::Run> killed;
    // A process number means something on its own host alone, so runs registered from other
    // machines are left as they are.
    for (const OutputCatalogue::Run& run : catalogue->Runs())
        if (run.host == thisRun.host && run.pid != thisRun.pid && ProcessIsGone(run.pid))
            killed.push_back(run);
    if (!killed.empty()) {
        // Every commit runs under the lock: a move recorded and not confirmed
        // now is one whose run died.
        for (CatalogueEntry& entry : catalogue->PendingEntries())
            FinishPendingMove(entry);
        // A set, because many files share an output folder and each folder needs one sweep for
        // each dead run.
        std::set<std::string> folders{settings.output.folder};
        for (std::size_t index = 0; index < files.size(); ++index)
            folders.insert(OutputFolderFor(settings.output, index));
        for (const OutputCatalogue::Run& run : killed) {
            for (const std::string& folder : folders)
                RemoveTemporaryFilesOf(run.pid, folder);
            catalogue->RemoveRun(run);
        }
    }
    // Registered under the same lock as the clean-up. The flag follows the call, so the destructor
    // does not remove a run that failed to be added.
    catalogue->AddRun(thisRun);
    registered = true;
}

void CatalogueUpdate::Plan(const std::vector<std::string>& files)
{
    std::vector<OutputCatalogue::RecordedOutput> outputs;
    try {
        // Skipped in a dry run, because finishing a move deletes files and writes to the
        // catalogue.
        if (catalogue && !dryRun)
            FinishKilledRuns(files);
        if (catalogue)
            outputs = catalogue->OutputsFor(settingsDigest);
    } catch (const CatalogueRefused&) {
        // Must come before the next handler, which would catch this derived type too and wrap its
        // message a second time.
        throw;
    } catch (const std::runtime_error& failure) {
        throw CatalogueRefused(std::string("cannot use the catalogue: ") + failure.what());
    }
    // The keys are views into the strings of `outputs`, which must stay unchanged as long as this
    // map is used.
    std::unordered_map<std::string_view, const OutputCatalogue::RecordedOutput*> recorded;
    recorded.reserve(outputs.size());
    for (const OutputCatalogue::RecordedOutput& output : outputs)
        recorded.emplace(output.source, &output);
    // A source skipped by one of the continues below keeps this default plan.
    plans.assign(files.size(), SourcePlan{});
    // Sources and outputs come folder by folder.
    FolderEntryStamps sourceStamps;
    FolderEntryStamps outputStamps;
    for (std::size_t index = 0; index < files.size(); ++index) {
        SourcePlan& plan = plans[index];
        // One call for a plain file; a link is followed.
        const std::optional<FileStamp> own = sourceStamps.Of(files[index]);
        const bool plainFile = own && !own->link;
        // The link's own stamp would not change when the file it points to does, so the target is
        // stamped instead.
        plan.sourceStamp = plainFile ? own : StampOfFile(files[index]);
        if (!plan.sourceStamp)
            continue; // the conversion says why it cannot be read
        plan.source = CanonicalSource(files[index], plainFile);
        const auto found = recorded.find(plan.source);
        // An entry without a confirmed output, such as a first move still pending, is treated like
        // a source with no entry.
        if (found == recorded.end() || found->second->output.empty())
            continue;
        const OutputCatalogue::RecordedOutput& entry = *found->second;
        plan.recordedOutput = entry.output;
        // A missing output gives an empty optional, which does not equal any stamp.
        plan.recordedIntact = outputStamps.Of(entry.output) == entry.outputStamp;
        // All three must hold: same source content, no move left open, and an output nobody has
        // touched. A source edited since, or an output deleted by hand, is therefore remade.
        const bool unchanged =
            entry.sourceStamp.SameContentAs(*plan.sourceStamp) && !entry.pending && plan.recordedIntact;
        plan.action = unchanged ? UpdateAction::UpToDate : UpdateAction::Remake;
    }
}

// Puts one converted file in place and records it; exceptions become a failure text for this file,
// so the other files can go on. The stamp taken here must survive the rename, since it is how the
// file is recognised under either name later.
CatalogueUpdate::Placement CatalogueUpdate::Commit(std::size_t index, const std::string& temporary,
                                                   const std::string& wanted)
{
    Placement placed;
    const SourcePlan& plan = plans[index];
    try {
        // Stamped and hashed before the lock is taken, so that reading a large file does not hold
        // up other runs.
        const std::optional<FileStamp> made = StampOfEntry(temporary);
        const std::optional<std::string> digest = Sha256OfFile(temporary);
        if (!plan.sourceStamp) {
            placed.failure = "cannot record the output: the source could not be looked up before";
            return placed;
        }
        // Both are needed in the record, so a file that cannot be stamped or hashed is not moved
        // at all.
        if (!made || !digest) {
            placed.failure = "cannot read the converted file back";
            return placed;
        }
        const ExclusiveFileLock lock(lockPath);
        // Read again under the lock, because another run may have changed the entry since Plan.
        CatalogueEntry entry = catalogue->Entry(plan.source, settingsDigest);
        if (entry.IsPending())
            FinishPendingMove(entry);
        if (entry.source.empty()) {
            entry.source = plan.source;
            entry.settings = settingsDigest;
        }
        // Another run made this output while this one converted it.
        if (entry.HasOutput() && entry.sourceStamp.SameContentAs(*plan.sourceStamp) &&
            IsOutputAsRecorded(entry.output, entry.outputStamp)) {
            unlink(temporary.c_str());
            placed.name = ShownPath(entry.output);
            placed.upToDate = true;
            return placed;
        }
        // The pending output name is still empty here; PlaceOver or PlaceNew sets it and then
        // saves the entry, which is what makes the move count as begun.
        entry.pendingTemporary = AbsolutePath(temporary);
        entry.pendingStamp = *made;
        entry.pendingDigest = *digest;
        entry.pendingSourceStamp = *plan.sourceStamp;
        // Just an output that still matches its record may be replaced; a changed or missing one
        // leads to a new file under a free name.
        if (entry.HasOutput() && IsOutputAsRecorded(entry.output, entry.outputStamp))
            return PlaceOver(entry, temporary, wanted);
        // A recorded output still there here was changed since: it stays.
        const std::string previous = entry.output;
        // Looked up before PlaceNew, which overwrites the entry's output with the new one.
        const bool previousKept = entry.HasOutput() && StampOfEntry(previous);
        placed = PlaceNew(entry, temporary, wanted);
        if (placed.failure.empty() && previousKept)
            placed.warning = KeptWarning(previous, placed.name);
        return placed;
    } catch (const std::exception& failure) {
        placed.failure = std::string("cannot record the output in the catalogue: ") + failure.what();
        return placed;
    }
}

// Moves the file to the first free collision name at or after the one found for `wanted`. Needs
// the lock held and the pending stamps filled in by Commit.
CatalogueUpdate::Placement CatalogueUpdate::PlaceNew(CatalogueEntry& entry, const std::string& temporary,
                                                     const std::string& wanted)
{
    Placement placed;
    CollisionName name = FreeOutputName(wanted);
    for (;; ++name.number) {
        const std::string candidate = name.Path();
        entry.pendingOutput = AbsolutePath(candidate);
        // Saved before the move. A run killed right after this line leaves the file under its
        // temporary name, and FinishPendingMove drops the move; one killed after the move leaves
        // it under the recorded name, and the move is confirmed.
        catalogue->Put(entry);
        PassKillPoint("intent");
        const int error = MoveWithoutReplacing(temporary, candidate);
        // Someone took the name after it was found free. The next round records the next number
        // before trying it, so the catalogue names the candidate actually being used.
        if (error == EEXIST)
            continue;
        if (error != 0) {
            // Clears the saved intent, so that no later run looks for a move that did not happen.
            DropPendingMove(entry);
            catalogue->Put(entry);
            placed.failure = std::string("cannot put the file in place: ") + std::strerror(error);
            return placed;
        }
        PassKillPoint("moved");
        ConfirmPendingMove(entry);
        catalogue->Put(entry);
        PassKillPoint("confirmed");
        placed.name = candidate;
        return placed;
    }
}

// Replaces the recorded output under its existing name; `wanted` matters just when this falls back
// to PlaceNew. Needs the lock held, as PlaceNew does.
CatalogueUpdate::Placement CatalogueUpdate::PlaceOver(CatalogueEntry& entry, const std::string& temporary,
                                                      const std::string& wanted)
{
    // Has the pending stamps but no pending output yet, so each fallback can hand it to PlaceNew
    // as a fresh start. PlaceNew's first Put then overwrites the intent saved below.
    const CatalogueEntry before = entry;
    entry.pendingOutput = entry.output;
    catalogue->Put(entry);
    PassKillPoint("intent");
    // Swapped rather than renamed over, so that a file someone put at the
    // name since the check comes back and is never lost.
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, entry.output.c_str(), RENAME_EXCHANGE) == 0) {
        PassKillPoint("exchanged");
        // After the swap the temporary name holds whatever was at the output. If that is not the
        // recorded file, it is swapped back and the new file gets a name of its own.
        if (!IsOutputAsRecorded(temporary, before.outputStamp)) {
            renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, entry.output.c_str(), RENAME_EXCHANGE);
            entry = before;
            Placement placed = PlaceNew(entry, temporary, wanted);
            if (placed.failure.empty())
                placed.warning = KeptWarning(before.output, placed.name);
            return placed;
        }
        // What is left under the temporary name has just been matched to the old record, so it can
        // go. EINVAL and ENOSYS mean that swapping is not supported, and a plain rename over the
        // output is tried; other errors, such as ENOENT for a missing output, go straight to
        // PlaceNew.
        unlink(temporary.c_str());
    } else if ((errno != EINVAL && errno != ENOSYS) || rename(temporary.c_str(), entry.output.c_str()) != 0) {
        // Gone meanwhile, or a file system that can neither swap nor rename.
        entry = before;
        return PlaceNew(entry, temporary, wanted);
    }
    PassKillPoint("moved");
    ConfirmPendingMove(entry);
    catalogue->Put(entry);
    PassKillPoint("confirmed");
    Placement placed;
    placed.name = ShownPath(entry.output);
    return placed;
}

// Says in words what Commit would do, following the same choice: an intact output is replaced, a
// changed one stays beside a new file. Nothing is written, so it suits a dry run.
std::string CatalogueUpdate::DescribePlan(std::size_t index, const std::string& source,
                                          const std::string& wanted) const
{
    const SourcePlan& plan = plans[index];
    if (plan.action == UpdateAction::UpToDate)
        return "skip " + source + " (up to date: " + RecordedOutput(index) + ")";
    if (plan.action == UpdateAction::Remake && plan.recordedIntact)
        return "replace " + RecordedOutput(index) + " from " + source;
    std::string line = "make " + FreeOutputName(wanted).Path() + " from " + source;
    if (plan.action == UpdateAction::Remake && StampOfEntry(plan.recordedOutput))
        line += "; keeping changed '" + RecordedOutput(index) + "'";
    return line;
}

// Forgets sources that have vanished from below the given folders and deletes their outputs,
// unless these were changed since. Arguments that are not folders are passed over, so a missing
// single file does not cause its output to be removed. A dry run returns the same kind of list
// without deleting.
std::vector<CatalogueUpdate::PrunedOutput> CatalogueUpdate::Prune(const std::vector<std::string>& arguments)
{
    std::vector<PrunedOutput> pruned;
    if (!catalogue)
        return pruned;
    std::vector<std::string> roots;
    for (const std::string& argument : arguments) {
        std::error_code ignored;
        if (!fs::is_directory(argument, ignored))
            continue;
        char* resolved = realpath(argument.c_str(), nullptr);
        // The closing slash keeps "/photos" from matching "/photos2/a.jpg". Sources are recorded
        // by canonical path, so the folder is resolved the same way.
        if (resolved)
            roots.push_back(std::string(resolved) + (std::string_view(resolved) == "/" ? "" : "/"));
        std::free(resolved);
    }
    std::optional<ExclusiveFileLock> lock;
    if (!dryRun)
        lock.emplace(lockPath);
    // Folders left empty are removed up to this one, which itself stays.
    const std::string outputRoot = AbsolutePath(settings.output.folder.empty() ? "." : settings.output.folder);
    for (const CatalogueEntry& entry : catalogue->AllEntries()) {
        const bool below = std::any_of(roots.begin(), roots.end(),
                                       [&](const std::string& root) { return entry.source.starts_with(root); });
        if (!below || StampOfEntry(entry.source))
            continue;
        if (entry.HasOutput() && StampOfEntry(entry.output)) {
            // A changed output is listed as kept and stays on disk.
            const bool kept = !IsOutputAsRecorded(entry.output, entry.outputStamp);
            pruned.push_back(PrunedOutput{ShownPath(entry.output), entry.source, kept});
            if (!kept && !dryRun) {
                unlink(entry.output.c_str());
                RemoveEmptyFolders(fs::path(entry.output).parent_path().string(), outputRoot);
            }
        }
        // The entry goes even when its output was kept or already missing, so a kept file is no
        // longer tracked and later runs do not list it again.
        if (!dryRun)
            catalogue->Remove(entry);
    }
    return pruned;
}
