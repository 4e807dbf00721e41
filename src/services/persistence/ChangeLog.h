#pragma once

#include "platform/Date.h"
#include "services/persistence/SqliteConnection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// Every write transaction of a store leaves one entry: who wrote (the
// author), when, and what it changed. Other connections read the entries
// after the last one they saw to learn about changes made elsewhere. Only
// the newest entries are kept; a reader that fell further behind is told
// that it missed some (hasGap).
class ChangeLog {
public:
    static constexpr int retainedEntries = 1000;

    struct Entry {
        std::int64_t sequence = 0;
        std::string author;
        Date changedAt;
        std::string entities; // the tables written, comma separated
        int inserted = 0;
        int updated = 0;
        int deleted = 0;
    };

    struct Changes {
        std::vector<Entry> entries; // oldest first
        bool hasGap = false;
    };

    static const char* createTableSQL();

    // Inside a write transaction: adds the entry and returns its sequence
    // number, which the written rows carry. Prunes old entries.
    static std::int64_t append(SqliteConnection& connection, const std::string& author, const Entry& counts);
    // Fills in what a transaction changed once it is known.
    static void updateCounts(SqliteConnection& connection, std::int64_t sequence, const Entry& counts);
    static std::int64_t latestSequence(SqliteConnection& connection);
    static Changes changesAfter(SqliteConnection& connection, std::int64_t sequence);
};

} // namespace orvane
