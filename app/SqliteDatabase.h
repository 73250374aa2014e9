#pragma once

#include <string>
#include <string_view>

#include "app/SqliteStatement.h"

struct sqlite3;

// One SQLite connection, closed with the object. Failures throw
// std::runtime_error with SQLite's words.
class SqliteDatabase {
public:
    // Immutable reads a file no one writes meanwhile, without locks and
    // without creating SQLite's side files.
    enum class Access { Immutable, ReadWriteCreate };

    SqliteDatabase(const std::string& path, Access access);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs one or more statements that return no rows.
    void Execute(const std::string& sql);
    SqliteStatement Prepare(std::string_view sql);
    // The single integer of a one-row query such as "PRAGMA user_version".
    std::int64_t QueryInteger(std::string_view sql);
    // How long a statement waits for another connection's lock before it fails.
    void SetBusyTimeout(int milliseconds);

private:
    sqlite3* handle = nullptr;
};
