/*
 * Opens an SQLite connection in one of two modes and turns SQLite's status codes into exceptions.
 * Statements made here use the connection's bare handle, so they must be destroyed before the
 * database object.
 */
#include "app/SqliteDatabase.h"

#include <stdexcept>

#include <sqlite3.h>

namespace {

// A file name as an SQLite URI, with the characters URIs reserve escaped.
std::string ImmutableUri(const std::string& path)
{
    std::string uri = "file:";
    for (const char c : path) {
        // '%' itself must be escaped too, or a literal "%41" in a name would be read as "A". "a#b"
        // becomes "file:a%23b?immutable=1".
        if (c == '%' || c == '?' || c == '#') {
            constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[static_cast<unsigned char>(c) >> 4];
            uri += kHex[c & 15];
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

} // namespace

SqliteDatabase::SqliteDatabase(const std::string& path, Access access)
{
    const bool immutable = access == Access::Immutable;
    const int flags =
        (immutable ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
        SQLITE_OPEN_NOMUTEX;
    const int status = sqlite3_open_v2(immutable ? ImmutableUri(path).c_str() : path.c_str(), &handle, flags, nullptr);
    if (status != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails; it holds the message and must
        // still be closed. The message is copied first, as closing frees it.
        const std::string reason = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(status);
        sqlite3_close(handle);
        throw std::runtime_error(reason);
    }
    sqlite3_extended_result_codes(handle, 1);
}

SqliteDatabase::~SqliteDatabase()
{
    // sqlite3_close refuses while a statement is not finalized.
    sqlite3_close(handle);
}

void SqliteDatabase::Execute(const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string reason = message ? message : sqlite3_errmsg(handle);
        sqlite3_free(message);
        throw std::runtime_error(reason);
    }
}

SqliteStatement SqliteDatabase::Prepare(std::string_view sql)
{
    // The statement cannot be copied; it is built directly in the caller's object.
    return SqliteStatement(handle, sql);
}

std::int64_t SqliteDatabase::QueryInteger(std::string_view sql)
{
    SqliteStatement statement(handle, sql);
    // A query without rows gives 0.
    return statement.Step() ? statement.Integer(0) : 0;
}

void SqliteDatabase::SetBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(handle, milliseconds);
}
