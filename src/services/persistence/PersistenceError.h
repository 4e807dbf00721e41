#pragma once

#include <string>

namespace orvane {

// A failure of the local databases, with the text users and logs see.
struct PersistenceError {
    enum class Code {
        storeUnavailable, // the database file could not be opened or created
        databaseCorrupt,  // the file is not a database or is damaged
        databaseBusy,     // another connection held the lock past the busy timeout
        operationFailed,  // any other SQLite failure
        notOurDatabase,   // a database, but without this program's tables
        readOnly,         // the file or its folder can only be read
    };

    Code code = Code::operationFailed;
    int sqliteCode = 0;
    std::string detail; // SQLite's own message, for the log

    static PersistenceError fromSqlite(int sqliteCode, std::string detail);

    std::string description() const;

    friend bool operator==(const PersistenceError&, const PersistenceError&) = default;
};

} // namespace orvane
