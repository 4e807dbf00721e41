#pragma once

#include "models/Uuid.h"
#include "platform/Bytes.h"
#include "platform/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane {

// One prepared statement. Values only ever reach SQL through bind(); the
// column readers give a fallback when the stored value is missing or of
// another type, so a damaged row never fails a whole read.
//
// Storage forms: ids as upper-case UUID text, dates as integer nanoseconds
// since 1970 (exact round trips), Booleans as integers, bytes as blobs.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql); // throws SqliteFailure
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters are numbered from 1, as in "?1".
    SqliteStatement& bindNull(int index);
    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    SqliteStatement& bind(int index, bool value) {
        return bind(index, static_cast<std::int64_t>(value ? 1 : 0));
    }
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bind(int index, std::string_view value);
    SqliteStatement& bind(int index, const std::string& value) {
        return bind(index, std::string_view(value));
    }
    SqliteStatement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    SqliteStatement& bind(int index, const Bytes& value);
    SqliteStatement& bind(int index, const Uuid& value) { return bind(index, value.string()); }
    SqliteStatement& bind(int index, Date value) { return bind(index, dateStorageValue(value)); }
    template <typename T> SqliteStatement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bindNull(index);
    }

    // True while a row is available; false when done. Throws SqliteFailure.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    // Runs a statement that returns one number (a count, a pragma's value):
    // its first row's first column, 0 when there is none; then resets it.
    std::int64_t singleInteger();
    // Ready for new bindings and a new run.
    void reset();

    bool isNull(int column) const;
    std::optional<std::string> string(int column) const;
    bool boolean(int column) const; // false when absent
    std::optional<bool> optionalBoolean(int column) const;
    double real(int column) const; // 0 when absent
    std::optional<double> optionalReal(int column) const;
    std::optional<std::int64_t> integer(int column) const;
    std::optional<Uuid> uuid(int column) const;
    std::optional<Date> date(int column) const;
    std::optional<Bytes> data(int column) const;

    static std::int64_t dateStorageValue(Date date);
    static Date dateFromStorageValue(std::int64_t nanoseconds);

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace orvane
