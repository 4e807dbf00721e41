/*
 * Keeps a numbered journal of writes in one SQLite table. A writer calls append first and can pass
 * the number it gets to updateCounts, which rewrites that same row. A reader passes the last
 * number it saw to changesAfter. The functions hold no state of their own; the table is all that
 * both sides share.
 */
#include "services/persistence/ChangeLog.h"

#include <chrono>

namespace orvane {

// AUTOINCREMENT keeps the numbers of deleted rows from being given out again, so a number a reader
// remembers stays meaningful after pruning.
const char* ChangeLog::createTableSQL() {
    return "CREATE TABLE IF NOT EXISTS ChangeLog ("
           " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
           " author TEXT NOT NULL,"
           " changedAt INTEGER NOT NULL,"
           " entities TEXT NOT NULL DEFAULT '',"
           " inserted INTEGER NOT NULL DEFAULT 0,"
           " updated INTEGER NOT NULL DEFAULT 0,"
           " deleted INTEGER NOT NULL DEFAULT 0);";
}

std::int64_t ChangeLog::append(SqliteConnection& connection, const std::string& author, const Entry& counts) {
    connection
        .statement("INSERT INTO ChangeLog (author, changedAt, entities, inserted, updated, deleted)"
                   " VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind(1, author)
        .bind(2, std::chrono::system_clock::now())
        .bind(3, counts.entities)
        .bind(4, counts.inserted)
        .bind(5, counts.updated)
        .bind(6, counts.deleted)
        .run();
    std::int64_t sequence = connection.lastInsertRowID();
    // With 1000 entries retained, adding number 1500 deletes up to 500 and leaves 501 to 1500.
    connection.statement("DELETE FROM ChangeLog WHERE seq <= ?1").bind(1, sequence - retainedEntries).run();
    return sequence;
}

void ChangeLog::updateCounts(SqliteConnection& connection, std::int64_t sequence, const Entry& counts) {
    connection
        .statement(
            "UPDATE ChangeLog SET entities = ?2, inserted = ?3, updated = ?4, deleted = ?5 WHERE seq = ?1")
        .bind(1, sequence)
        .bind(2, counts.entities)
        .bind(3, counts.inserted)
        .bind(4, counts.updated)
        .bind(5, counts.deleted)
        .run();
}

std::int64_t ChangeLog::latestSequence(SqliteConnection& connection) {
    // MAX over an empty table is NULL; 0 lies below the first number, 1.
    return connection.statement("SELECT COALESCE(MAX(seq), 0) FROM ChangeLog").singleInteger();
}

ChangeLog::Changes ChangeLog::changesAfter(SqliteConnection& connection, std::int64_t sequence) {
    Changes changes;
    // Both queries run in one read transaction, so a prune by another connection cannot fall
    // between the gap check and the reading of entries.
    SqliteTransaction snapshot(connection, SqliteTransaction::Kind::read);
    auto& oldest = connection.statement("SELECT MIN(seq) FROM ChangeLog");
    if (oldest.step()) {
        auto first = oldest.integer(0);
        // If the oldest entry is 501, a reader at 500 missed nothing, while one at 400 did, since
        // 501 > 401. An empty table gives NULL and so no gap.
        changes.hasGap = first && *first > sequence + 1;
    }
    oldest.reset();
    auto& statement =
        connection.statement("SELECT seq, author, changedAt, entities, inserted, updated, deleted"
                             " FROM ChangeLog WHERE seq > ?1 ORDER BY seq");
    statement.bind(1, sequence);
    while (statement.step()) {
        Entry entry;
        entry.sequence = statement.integer(0).value_or(0);
        entry.author = statement.string(1).value_or("");
        entry.changedAt = statement.date(2).value_or(Date{});
        entry.entities = statement.string(3).value_or("");
        entry.inserted = static_cast<int>(statement.integer(4).value_or(0));
        entry.updated = static_cast<int>(statement.integer(5).value_or(0));
        entry.deleted = static_cast<int>(statement.integer(6).value_or(0));
        changes.entries.push_back(std::move(entry));
    }
    statement.reset();
    snapshot.commit();
    return changes;
}

} // namespace orvane
