/*
 * Keeps the record of a library's outputs in an SQLite file: one row per source and settings,
 * holding the output in place and the one still pending, and a second table of runs. The
 * constructor opens the file and checks or creates its tables before any other method can query
 * them. Rows are read and written whole through one shared column list, apart from OutputsFor,
 * which reads a shorter one. A file that cannot be opened or is not accepted ends in
 * CatalogueRefused, with a message meant for the user.
 */
#include "app/OutputCatalogue.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "app/CatalogueRefused.h"
#include "app/ExclusiveFileLock.h"

namespace {

// "PlvC": tells a catalogue from any other SQLite file.
constexpr std::int64_t kApplicationId = 0x506c7643;
// Long enough for another run's commit, which holds the write lock briefly.
constexpr int kBusyTimeoutMs = 60'000;
// 1 GiB. This is an upper limit for the mapping; SQLite reads what lies beyond it in the ordinary
// way.
constexpr std::int64_t kMappedBytes = std::int64_t{1} << 30;

// The order is a contract: the column at index n here is read as column n in ReadEntry and bound
// as parameter n + 1 in Put, so output_digest is 8 in one and 9 in the other. A new column has to
// go into all three places and into the CREATE TABLE text.
constexpr const char* kColumns =
    "source, settings, source_size, source_mtime, output, output_size, output_mtime, output_inode, output_digest, "
    "pending_output, pending_temporary, pending_size, pending_mtime, pending_inode, pending_digest, "
    "pending_source_size, pending_source_mtime";

// A negative `inodeColumn` means that the row has no inode for this stamp, as with the source
// stamps, and the inode is then 0. The cast reverses the one in Put.
FileStamp ReadStamp(const SqliteStatement& row, int sizeColumn, int timeColumn, int inodeColumn)
{
    return FileStamp{row.Integer(sizeColumn), row.Integer(timeColumn),
                     inodeColumn < 0 ? 0 : static_cast<std::uint64_t>(row.Integer(inodeColumn))};
}

CatalogueEntry ReadEntry(const SqliteStatement& row)
{
    CatalogueEntry entry;
    entry.source = row.Text(0);
    entry.settings = row.Text(1);
    entry.sourceStamp = ReadStamp(row, 2, 3, -1);
    entry.output = row.Text(4);
    entry.outputStamp = ReadStamp(row, 5, 6, 7);
    entry.outputDigest = row.Text(8);
    entry.pendingOutput = row.Text(9);
    entry.pendingTemporary = row.Text(10);
    entry.pendingStamp = ReadStamp(row, 11, 12, 13);
    entry.pendingDigest = row.Text(14);
    entry.pendingSourceStamp = ReadStamp(row, 15, 16, -1);
    return entry;
}

std::string Refusal(const std::string& path, const std::string& reason)
{
    return "cannot use the catalogue '" + path + "': " + reason +
           "; it is left as it is (move it away, or give another with --catalogue, to start a new one)";
}

} // namespace

OutputCatalogue::OutputCatalogue(const std::string& file)
    : OutputCatalogue(file, SqliteDatabase::Access::ReadWriteCreate)
{
}

OutputCatalogue::OutputCatalogue(const std::string& file, SqliteDatabase::Access access) : path(file)
{
    // Only a writing open creates the folder, takes the setup lock and may change the file's
    // journal mode or tables.
    const bool mayWrite = access == SqliteDatabase::Access::ReadWriteCreate;
    if (mayWrite) {
        std::error_code error;
        // A bare file name has an empty parent, meaning the current directory; create_directories
        // is skipped for it as there is nothing to make. A folder that already exists is not an
        // error.
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (!folder.empty())
            std::filesystem::create_directories(folder, error);
        if (error)
            throw CatalogueRefused("cannot create the folder of the catalogue '" + path + "': " + error.message());
    }
    // Creating the file and switching it to WAL take turns with other runs:
    // SQLite refuses some of those steps at once rather than wait.
    std::optional<ExclusiveFileLock> setup;
    // Lives until the constructor ends, so the schema work at the bottom is done under it as well.
    // An exception on the way destroys it too.
    if (mayWrite)
        setup.emplace(LockPath(path));
    try {
        database = std::make_unique<SqliteDatabase>(path, access);
        // Set before the first statement, so that the ones that follow wait for another run's lock
        // instead of failing at once.
        database->SetBusyTimeout(kBusyTimeoutMs);
        // Read through a mapping rather than a copy per page: a run over a
        // large library reads the whole catalogue.
        database->Execute("PRAGMA mmap_size=" + std::to_string(kMappedBytes));
    } catch (const std::runtime_error& failure) {
        throw CatalogueRefused("cannot open the catalogue '" + path + "': " + failure.what());
    }
    // Stands outside the block above because it words its own refusals; inside, its failures could
    // be reported as a file that would not open.
    CheckOrCreateSchema(mayWrite);
}

std::unique_ptr<OutputCatalogue> OutputCatalogue::OpenToRead(const std::string& file)
{
    std::error_code error;
    // A null result tells the caller that there is no catalogue yet, which is different from one
    // that is refused. It is also given when the check itself fails, because exists then returns
    // false.
    if (!std::filesystem::exists(file, error))
        return nullptr;
    return std::unique_ptr<OutputCatalogue>(new OutputCatalogue(file, SqliteDatabase::Access::Immutable));
}

void OutputCatalogue::CheckOrCreateSchema(bool mayCreate)
{
    try {
        // One snapshot: another run may be creating the catalogue meanwhile.
        database->Execute("BEGIN");
        // A file just created has version 0, application id 0 and no tables, and passes both tests
        // below as new. The count covers every object in the schema, so a foreign database with
        // any table in it is not taken for an empty one.
        const std::int64_t version = database->QueryInteger("PRAGMA user_version");
        const std::int64_t application = database->QueryInteger("PRAGMA application_id");
        const std::int64_t tables = database->QueryInteger("SELECT count(*) FROM sqlite_master");
        database->Execute("COMMIT");
        // Tested before the file's identity, since a newer catalogue also fails the test below and
        // would be called no catalogue at all.
        if (version > kSchemaVersion)
            throw CatalogueRefused(Refusal(path, "it was written by a newer version of Plavenor (catalogue version " +
                                                     std::to_string(version) + "; this one reads version " +
                                                     std::to_string(kSchemaVersion) + ")"));
        // No upgrade step exists: a lower version is refused here as well. Raising kSchemaVersion
        // therefore shuts out the catalogues already written, unless a conversion is added before
        // this point.
        if (tables > 0 && (application != kApplicationId || version != kSchemaVersion))
            throw CatalogueRefused(Refusal(path, "it is not a Plavenor catalogue"));
        if (tables > 0) {
            // quick_check gives the single row "ok" or rows describing problems, of which the
            // first is quoted. The statement lives only inside the lambda, so it is finished
            // before the journal mode is changed and a transaction begins.
            const std::string check = [&] {
                SqliteStatement statement = database->Prepare("PRAGMA quick_check");
                return statement.Step() ? statement.Text(0) : std::string();
            }();
            if (check != "ok")
                throw CatalogueRefused(Refusal(path, "it is damaged (" + check + ")"));
        }
        if (!mayCreate)
            return;
        // SQLite cannot switch to WAL inside a transaction, so this comes before BEGIN. The
        // journal mode stays with the file, but `synchronous` belongs to the connection and has to
        // be set at every writing open, which is why the test for existing tables comes after it.
        database->Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
        if (tables > 0)
            return;
        // IMMEDIATE takes the write lock at once, so no other run can create the tables between
        // the count below and the CREATE.
        database->Execute("BEGIN IMMEDIATE");
        try {
            // Another run may have made it while this one waited for the lock.
            if (database->QueryInteger("SELECT count(*) FROM sqlite_master") == 0)
                database->Execute(std::string("CREATE TABLE outputs (source TEXT NOT NULL, settings TEXT NOT NULL, "
                                              "source_size INTEGER, source_mtime INTEGER, output TEXT, "
                                              "output_size INTEGER, output_mtime INTEGER, output_inode INTEGER, "
                                              "output_digest TEXT, pending_output TEXT, pending_temporary TEXT, "
                                              "pending_size INTEGER, pending_mtime INTEGER, pending_inode INTEGER, "
                                              "pending_digest TEXT, pending_source_size INTEGER, "
                                              "pending_source_mtime INTEGER, PRIMARY KEY (settings, source)) "
                                              "WITHOUT ROWID;"
                                              "CREATE TABLE runs (host TEXT NOT NULL, pid INTEGER NOT NULL, "
                                              "PRIMARY KEY (host, pid));"
                                              "PRAGMA application_id=") +
                                  std::to_string(kApplicationId) +
                                  "; PRAGMA user_version=" + std::to_string(kSchemaVersion));
            // The tables, the application id and the version are committed together. A run killed
            // before this point leaves an empty database, which the next one fills, and never
            // tables without their marks.
            database->Execute("COMMIT");
        } catch (...) {
            // Ends the transaction before the error goes on to the handlers below, which turn it
            // into a refusal.
            database->Execute("ROLLBACK");
            throw;
        }
    } catch (const CatalogueRefused&) {
        // These already carry their full message; the handler below is for what the database
        // itself throws.
        throw;
    } catch (const std::runtime_error& failure) {
        throw CatalogueRefused(Refusal(path, std::string("it is damaged (") + failure.what() + ")"));
    }
}

std::vector<CatalogueEntry> OutputCatalogue::Select(const std::string& where, const std::string& parameter)
{
    // `where` becomes part of the SQL text, so it must be fixed text from this class; a value
    // belongs in `parameter`, bound as ?1. An empty parameter binds nothing, so a search for an
    // empty value cannot be made this way.
    SqliteStatement statement = database->Prepare(std::string("SELECT ") + kColumns + " FROM outputs " + where);
    if (!parameter.empty())
        statement.Bind(1, parameter);
    std::vector<CatalogueEntry> entries;
    while (statement.Step())
        entries.push_back(ReadEntry(statement));
    return entries;
}

std::vector<OutputCatalogue::RecordedOutput> OutputCatalogue::OutputsFor(const std::string& settingsDigest)
{
    // Selects eight columns instead of seventeen, and of the pending output only whether there is
    // one. The indexes below count within this list, not kColumns. The primary key starts with
    // `settings`, so the rows wanted lie side by side in the table.
    SqliteStatement statement =
        database->Prepare("SELECT source, source_size, source_mtime, output, output_size, output_mtime, output_inode, "
                          "pending_output IS NOT NULL FROM outputs WHERE settings = ?1");
    statement.Bind(1, settingsDigest);
    std::vector<RecordedOutput> outputs;
    while (statement.Step())
        outputs.push_back(RecordedOutput{statement.Text(0), ReadStamp(statement, 1, 2, -1), statement.Text(3),
                                         ReadStamp(statement, 4, 5, 6), statement.Integer(7) != 0});
    return outputs;
}

std::vector<CatalogueEntry> OutputCatalogue::AllEntries()
{
    return Select("", "");
}

std::vector<CatalogueEntry> OutputCatalogue::PendingEntries()
{
    // Relies on Put binding pending_output through BindOrNull: a row with nothing pending has to
    // hold NULL there, not an empty text.
    return Select("WHERE pending_output IS NOT NULL", "");
}

CatalogueEntry OutputCatalogue::Entry(const std::string& source, const std::string& settingsDigest)
{
    SqliteStatement statement =
        database->Prepare(std::string("SELECT ") + kColumns + " FROM outputs WHERE settings = ?1 AND source = ?2");
    statement.Bind(1, settingsDigest).Bind(2, source);
    // Without a matching row the result is a default entry whose source and settings are not
    // filled in either, so a caller about to Put it must set them first.
    return statement.Step() ? ReadEntry(statement) : CatalogueEntry{};
}

void OutputCatalogue::Put(const CatalogueEntry& entry)
{
    // Replaces the whole row with the same settings and source. A field left at its default
    // overwrites what was stored, so to change a part, start from what Entry returned.
    SqliteStatement statement = database->Prepare(std::string("INSERT OR REPLACE INTO outputs (") + kColumns +
                                                  ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                                                  "?13, ?14, ?15, ?16, ?17)");
    // SQLite integers are signed 64-bit; an inode above that range is stored as a negative number
    // and comes back unchanged through ReadStamp.
    const auto inode = [](const FileStamp& stamp) { return static_cast<std::int64_t>(stamp.inode); };
    statement.Bind(1, entry.source).Bind(2, entry.settings);
    statement.Bind(3, entry.sourceStamp.size).Bind(4, entry.sourceStamp.modifiedNs);
    statement.BindOrNull(5, entry.output).Bind(6, entry.outputStamp.size).Bind(7, entry.outputStamp.modifiedNs);
    statement.Bind(8, inode(entry.outputStamp)).BindOrNull(9, entry.outputDigest);
    statement.BindOrNull(10, entry.pendingOutput).BindOrNull(11, entry.pendingTemporary);
    statement.Bind(12, entry.pendingStamp.size).Bind(13, entry.pendingStamp.modifiedNs);
    statement.Bind(14, inode(entry.pendingStamp)).BindOrNull(15, entry.pendingDigest);
    statement.Bind(16, entry.pendingSourceStamp.size).Bind(17, entry.pendingSourceStamp.modifiedNs);
    statement.Run();
}

void OutputCatalogue::Remove(const CatalogueEntry& entry)
{
    // Only the two key fields of `entry` are used, and a row that is not there is no error.
    SqliteStatement statement = database->Prepare("DELETE FROM outputs WHERE settings = ?1 AND source = ?2");
    statement.Bind(1, entry.settings).Bind(2, entry.source).Run();
}

std::vector<OutputCatalogue::Run> OutputCatalogue::Runs()
{
    SqliteStatement statement = database->Prepare("SELECT host, pid FROM runs");
    std::vector<Run> runs;
    while (statement.Step())
        runs.push_back(Run{statement.Text(0), static_cast<long>(statement.Integer(1))});
    return runs;
}

void OutputCatalogue::AddRun(const Run& run)
{
    // Host and pid together are the key, so adding the same run twice leaves one row.
    SqliteStatement statement = database->Prepare("INSERT OR REPLACE INTO runs (host, pid) VALUES (?1, ?2)");
    statement.Bind(1, run.host).Bind(2, static_cast<std::int64_t>(run.pid)).Run();
}

void OutputCatalogue::RemoveRun(const Run& run)
{
    // Both parts are needed, since runs on different hosts can have the same pid.
    SqliteStatement statement = database->Prepare("DELETE FROM runs WHERE host = ?1 AND pid = ?2");
    statement.Bind(1, run.host).Bind(2, static_cast<std::int64_t>(run.pid)).Run();
}
