/*
 * Carries values between C++ types and one prepared SQLite statement. The usual order is bind,
 * step until it returns false while reading columns of the current row, then reset before the next
 * use. Column readers check the stored type first and give an empty optional or a default on a
 * mismatch, whereas errors while preparing or stepping are thrown as SqliteFailure.
 */
#include "services/persistence/SqliteStatement.h"

#include "services/persistence/SqliteFailure.h"

#include <sqlite3.h>

#include <chrono>

namespace orvane {

namespace {
// Being noreturn lets step() end in this call without a return value.
[[noreturn]] void fail(sqlite3* db, int code) {
    throw SqliteFailure(PersistenceError::fromSqlite(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
}
} // namespace

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                &statement_, nullptr);
    if (rc != SQLITE_OK)
        fail(db, rc);
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    sqlite3_bind_null(statement_, index);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value) {
    sqlite3_bind_double(statement_, index, value);
    return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the text at once, so a temporary, such as the string made by
// the Uuid overload, may be gone before step() runs.
SqliteStatement& SqliteStatement::bind(int index, std::string_view value) {
    // A null pointer would store NULL; an empty text must stay an empty text.
    const char* text = value.data() ? value.data() : "";
    sqlite3_bind_text64(statement_, index, text, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const Bytes& value) {
    if (value.empty())
        sqlite3_bind_zeroblob(statement_, index, 0); // present but empty, not NULL
    else
        sqlite3_bind_blob64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT);
    return *this;
}

bool SqliteStatement::step() {
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Resetting first leaves the statement ready for reuse after the throw; the connection still
    // holds the failed step's message for fail() to read.
    sqlite3_reset(statement_);
    fail(db_, rc);
}

void SqliteStatement::run() {
    while (step()) {
    }
}

std::int64_t SqliteStatement::singleInteger() {
    // The value is copied out before the reset discards the row. A first column that is NULL or
    // not an integer also gives 0.
    const std::int64_t value = step() ? integer(0).value_or(0) : 0;
    reset();
    return value;
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    // sqlite3_reset keeps the old bindings, so they are cleared separately; a parameter left
    // unbound in the next run is then NULL, not a leftover value.
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

// The type is checked before the text is fetched, since fetching may convert the value. Taking the
// length from SQLite keeps any zero bytes inside the text.
std::optional<std::string> SqliteStatement::string(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_TEXT)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::optional<bool> SqliteStatement::optionalBoolean(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_column_int64(statement_, column) != 0;
}

bool SqliteStatement::boolean(int column) const {
    return optionalBoolean(column).value_or(false);
}

// Integers are accepted too, so a stored 3 reads as 3.0, while text or NULL gives no value.
std::optional<double> SqliteStatement::optionalReal(int column) const {
    int type = sqlite3_column_type(statement_, column);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_column_double(statement_, column);
}

double SqliteStatement::real(int column) const {
    return optionalReal(column).value_or(0.0);
}

// Strict about the type: a REAL 2.0 gives no value rather than 2.
std::optional<std::int64_t> SqliteStatement::integer(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_INTEGER)
        return std::nullopt;
    return sqlite3_column_int64(statement_, column);
}

std::optional<Uuid> SqliteStatement::uuid(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_TEXT)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return Uuid::parse(
        std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))));
}

std::optional<Date> SqliteStatement::date(int column) const {
    auto value = integer(column);
    if (!value)
        return std::nullopt;
    return dateFromStorageValue(*value);
}

std::optional<Bytes> SqliteStatement::data(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_BLOB)
        return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
    // SQLite returns a null pointer for a zero-length blob, so this yields empty Bytes, distinct
    // from the nullopt given for NULL.
    return bytes ? Bytes(bytes, bytes + size) : Bytes();
}

// A date 1.5 seconds after the epoch becomes 1500000000. Signed 64-bit nanoseconds reach about 292
// years either side of 1970.
std::int64_t SqliteStatement::dateStorageValue(Date date) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
}

Date SqliteStatement::dateFromStorageValue(std::int64_t nanoseconds) {
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(nanoseconds)));
}

} // namespace orvane
