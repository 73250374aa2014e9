/*
 * Wraps the life of one prepared statement: prepare, bind, step through the rows, read columns,
 * finalize. Bind every parameter before the first Step, since SQLite refuses to bind a statement
 * that has been stepped and not reset, and there is no reset here. Columns are read only after a
 * Step that returned true.
 */
#include "app/SqliteStatement.h"

#include <stdexcept>

#include <sqlite3.h>

namespace {

void Check(sqlite3* database, int status)
{
    if (status != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(database));
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3* owner, std::string_view sql) : database(owner)
{
    // On failure SQLite leaves the statement null, so nothing leaks although the destructor does
    // not run after a throwing constructor.
    Check(database, sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement, nullptr));
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(statement);
}

SqliteStatement& SqliteStatement::Bind(int parameter, std::int64_t value)
{
    Check(database, sqlite3_bind_int64(statement, parameter, value));
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int parameter, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before Step.
    Check(database, sqlite3_bind_text(statement, parameter, text.data(), static_cast<int>(text.size()),
                                      SQLITE_TRANSIENT));
    return *this;
}

SqliteStatement& SqliteStatement::BindOrNull(int parameter, std::string_view text)
{
    if (text.empty()) {
        Check(database, sqlite3_bind_null(statement, parameter));
        return *this;
    }
    return Bind(parameter, text);
}

bool SqliteStatement::Step()
{
    const int status = sqlite3_step(statement);
    if (status == SQLITE_ROW)
        return true;
    if (status == SQLITE_DONE)
        return false;
    throw std::runtime_error(sqlite3_errmsg(database));
}

void SqliteStatement::Run()
{
    while (Step()) {
    }
}

std::int64_t SqliteStatement::Integer(int column) const
{
    return sqlite3_column_int64(statement, column);
}

std::string SqliteStatement::Text(int column) const
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    if (!text)
        return {};
    // Asked for after the text, as fetching that may convert the value and change its length.
    // Using the length keeps embedded zero bytes.
    const auto length = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    return std::string(reinterpret_cast<const char*>(text), length);
}
