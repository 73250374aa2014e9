#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// One prepared SQLite statement, finalized with the object. Parameters are
// numbered from 1, result columns from 0, as in SQLite itself. Failures
// throw std::runtime_error with SQLite's words.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* database, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& Bind(int parameter, std::int64_t value);
    SqliteStatement& Bind(int parameter, std::string_view text);
    // NULL for an empty text: the columns that may be missing read back empty.
    SqliteStatement& BindOrNull(int parameter, std::string_view text);

    // Runs to the next row: true while there is one, false when done.
    bool Step();
    // Step() for statements that return no rows.
    void Run();

    std::int64_t Integer(int column) const;
    // Empty for NULL.
    std::string Text(int column) const;

private:
    sqlite3* database;
    sqlite3_stmt* statement = nullptr;
};
