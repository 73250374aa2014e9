#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/CatalogueEntry.h"
#include "app/SqliteDatabase.h"

// The record of what was made into one output folder, kept in SQLite
// (OUT/.plavenor/catalogue.sqlite by default): one row per source and
// settings digest (app/CatalogueEntry.h), and one per run in progress so
// that the next run can tell a run that was killed. WAL mode and a busy
// timeout let several runs share it; each write is a transaction of its own,
// which outlives a killed process.
//
// The file carries a schema version. A catalogue written by a newer version,
// one that is not a catalogue, or a damaged one is refused with
// CatalogueRefused and never rebuilt over.
class OutputCatalogue {
public:
    static constexpr int kSchemaVersion = 1;

    // Opens `path`, creating it and its folder when missing. Throws
    // CatalogueRefused.
    explicit OutputCatalogue(const std::string& path);
    // The file beside the catalogue whose lock runs that share it take
    // in turns: to set it up, and to put an output in place.
    static std::string LockPath(const std::string& cataloguePath) { return cataloguePath + ".lock"; }
    // Opens `path` for reading only, writing nothing at all, not even
    // SQLite's side files; null when there is no catalogue yet. Throws
    // CatalogueRefused.
    static std::unique_ptr<OutputCatalogue> OpenToRead(const std::string& path);

    // What deciding whether a source is up to date needs of an entry.
    struct RecordedOutput {
        std::string source;
        FileStamp sourceStamp;
        // Empty while none is confirmed.
        std::string output;
        FileStamp outputStamp;
        bool pending = false;
    };
    // Those of every entry made with the settings `settingsDigest`, in one
    // query.
    std::vector<RecordedOutput> OutputsFor(const std::string& settingsDigest);
    std::vector<CatalogueEntry> AllEntries();
    std::vector<CatalogueEntry> PendingEntries();
    // The entry of `source` and `settingsDigest`, read afresh; an entry with
    // an empty source when there is none.
    CatalogueEntry Entry(const std::string& source, const std::string& settingsDigest);
    // Inserts or replaces the entry of its source and settings.
    void Put(const CatalogueEntry& entry);
    void Remove(const CatalogueEntry& entry);

    struct Run {
        std::string host;
        long pid = 0;
    };
    std::vector<Run> Runs();
    void AddRun(const Run& run);
    void RemoveRun(const Run& run);

private:
    OutputCatalogue(const std::string& path, SqliteDatabase::Access access);
    void CheckOrCreateSchema(bool mayCreate);
    std::vector<CatalogueEntry> Select(const std::string& where, const std::string& parameter);

    std::string path;
    std::unique_ptr<SqliteDatabase> database;
};
