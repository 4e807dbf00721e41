/*
 * Sorts SQLite result codes into the few kinds of failure the program tells apart and puts each
 * kind into words. The full code and SQLite's message stay beside the kind, so the grouping loses
 * no detail. fromSqlite never yields notOurDatabase, since no result code maps to it.
 */
#include "services/persistence/PersistenceError.h"

#include "platform/Localization.h"

#include <sqlite3.h>

namespace orvane {

PersistenceError PersistenceError::fromSqlite(int sqliteCode, std::string detail) {
    Code code = Code::operationFailed;
    // The low byte of an extended code is its primary code: SQLITE_READONLY_DIRECTORY is 1544, and
    // 1544 & 0xFF is 8, SQLITE_READONLY.
    switch (sqliteCode & 0xFF) {
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        code = Code::storeUnavailable;
        break;
    case SQLITE_READONLY:
        code = Code::readOnly;
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        code = Code::databaseCorrupt;
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        code = Code::databaseBusy;
        break;
    default:
        break;
    }
    return PersistenceError{code, sqliteCode, std::move(detail)};
}

std::string PersistenceError::description() const {
    std::string text;
    switch (code) {
    case Code::storeUnavailable:
        text = tr("The database could not be opened.");
        break;
    case Code::databaseCorrupt:
        text = tr("The database file is damaged.");
        break;
    case Code::databaseBusy:
        text = tr("The database is busy.");
        break;
    case Code::operationFailed:
        text = tr("The database operation failed.");
        break;
    case Code::notOurDatabase:
        text = tr("The file is a database of another program.");
        break;
    case Code::readOnly:
        text = tr("The database can only be read, so changes are not saved.");
        break;
    }
    if (!detail.empty())
        text += " (" + detail + ")";
    return text;
}

} // namespace orvane
