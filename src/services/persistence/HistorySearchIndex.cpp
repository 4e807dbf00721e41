#include "services/persistence/HistorySearchIndex.h"

#include "services/persistence/SqliteFailure.h"

#include <glib.h>

namespace orvane::HistorySearchIndex {

namespace {

// The triggers' names and the statements they run; the index holds the
// folded columns exactly as stored (no folding of its own), so a match of
// the index is a match of instr() on the same text.
const char* const triggerNames[] = {"PersistedHistoryVisitSearchInsert", "PersistedHistoryVisitSearchDelete",
                                    "PersistedHistoryVisitSearchUpdate"};

int count(SqliteConnection& db, const std::string& sql) {
    return static_cast<int>(db.statement(sql).singleInteger());
}

const char* dropSQL() {
    return "DROP TRIGGER IF EXISTS PersistedHistoryVisitSearchInsert;"
           "DROP TRIGGER IF EXISTS PersistedHistoryVisitSearchDelete;"
           "DROP TRIGGER IF EXISTS PersistedHistoryVisitSearchUpdate;"
           "DROP TABLE IF EXISTS PersistedHistoryVisitSearch;";
}

const char* createDeleteTriggerSQL() {
    return "CREATE TRIGGER PersistedHistoryVisitSearchDelete AFTER DELETE ON PersistedHistoryVisit BEGIN"
           " INSERT INTO PersistedHistoryVisitSearch (PersistedHistoryVisitSearch, rowid, titleFolded, "
           "urlFolded)"
           " VALUES ('delete', old.rowid, old.titleFolded, old.urlFolded); END;";
}

} // namespace

std::string createSQL() {
    return std::string(
               "CREATE VIRTUAL TABLE PersistedHistoryVisitSearch USING fts5("
               " titleFolded, urlFolded, content='PersistedHistoryVisit', content_rowid='rowid',"
               " tokenize='trigram case_sensitive 1');"
               "CREATE TRIGGER PersistedHistoryVisitSearchInsert AFTER INSERT ON PersistedHistoryVisit "
               "BEGIN"
               " INSERT INTO PersistedHistoryVisitSearch (rowid, titleFolded, urlFolded)"
               " VALUES (new.rowid, new.titleFolded, new.urlFolded); END;") +
           createDeleteTriggerSQL() +
           "CREATE TRIGGER PersistedHistoryVisitSearchUpdate AFTER UPDATE OF titleFolded, urlFolded"
           " ON PersistedHistoryVisit BEGIN"
           " INSERT INTO PersistedHistoryVisitSearch (PersistedHistoryVisitSearch, rowid, titleFolded, "
           "urlFolded)"
           " VALUES ('delete', old.rowid, old.titleFolded, old.urlFolded);"
           " INSERT INTO PersistedHistoryVisitSearch (rowid, titleFolded, urlFolded)"
           " VALUES (new.rowid, new.titleFolded, new.urlFolded); END;"
           "INSERT INTO PersistedHistoryVisitSearch (PersistedHistoryVisitSearch) VALUES ('rebuild');";
}

bool isPresent(SqliteConnection& db) {
    int found = count(db, "SELECT COUNT(*) FROM sqlite_master WHERE (type = 'table' AND name = "
                          "'PersistedHistoryVisitSearch') OR (type = 'trigger' AND name IN "
                          "('PersistedHistoryVisitSearchInsert', 'PersistedHistoryVisitSearchDelete', "
                          "'PersistedHistoryVisitSearchUpdate'))");
    return found == 1 + static_cast<int>(std::size(triggerNames));
}

std::optional<std::string> problem(SqliteConnection& db) {
    try {
        if (!isPresent(db))
            return "the index is missing";
        // The check is a write to the index: a read-only file gets the count only.
        if (!db.isReadOnly())
            db.execute("INSERT INTO PersistedHistoryVisitSearch (PersistedHistoryVisitSearch)"
                       " VALUES ('integrity-check')");
        // The built-in check does not compare with the visits themselves:
        // every visit has exactly one entry (a size row) in the index.
        if (count(db, "SELECT COUNT(*) FROM PersistedHistoryVisitSearch_docsize") !=
                count(db, "SELECT COUNT(*) FROM PersistedHistoryVisit") ||
            count(db, "SELECT COALESCE(MAX(id), 0) FROM PersistedHistoryVisitSearch_docsize") !=
                count(db, "SELECT COALESCE(MAX(rowid), 0) FROM PersistedHistoryVisit"))
            return "the index is out of step with the visits";
        return std::nullopt;
    } catch (const SqliteFailure& failure) {
        return failure.error().description();
    }
}

void rebuild(SqliteConnection& db) {
    SqliteTransaction transaction(db, SqliteTransaction::Kind::write);
    try {
        db.execute(dropSQL());
    } catch (const SqliteFailure&) {
        // An index whose blocks are too damaged to open cannot be dropped;
        // an empty one in their place (an empty structure record) can.
        db.execute(
            "DELETE FROM PersistedHistoryVisitSearch_data;"
            "INSERT INTO PersistedHistoryVisitSearch_data (id, block) VALUES (10, X'00000000000000');");
        db.execute(dropSQL());
    }
    db.execute(createSQL());
    transaction.commit();
}

int deleteRebuilding(SqliteConnection& db, const std::function<int()>& performDelete) {
    // A deletion marker for each visit would leave the index's blocks, and
    // the deleted titles and addresses in them, in place until merged.
    db.execute("DROP TRIGGER IF EXISTS PersistedHistoryVisitSearchDelete");
    const int deleted = performDelete();
    db.execute("INSERT INTO PersistedHistoryVisitSearch (PersistedHistoryVisitSearch) VALUES ('rebuild')");
    db.execute(createDeleteTriggerSQL());
    return deleted;
}

bool serves(std::string_view foldedText) {
    return g_utf8_strlen(foldedText.data(), static_cast<gssize>(foldedText.size())) >= 3;
}

std::string phrase(std::string_view foldedText) {
    std::string quoted = "\"";
    for (char c : foldedText) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace orvane::HistorySearchIndex
