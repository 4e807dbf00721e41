#pragma once

#include "services/persistence/SqliteConnection.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::HistorySearchIndex {

// A trigram full-text index over the visits' folded title and address,
// kept in step by triggers. It is derived data: when it is missing, damaged
// or out of step it is rebuilt from the visits, and searches scan meanwhile.
inline constexpr const char* table = "PersistedHistoryVisitSearch";

// Creates the index and its triggers and fills it from the visits.
std::string createSQL();

// The index with all its triggers is in the file.
bool isPresent(SqliteConnection& db);
// Why the index cannot be trusted (missing, damaged, not one entry per
// visit); nothing when it can.
std::optional<std::string> problem(SqliteConnection& db);
// Drops whatever is left of the index and builds it anew, in one
// transaction. Throws SqliteFailure.
void rebuild(SqliteConnection& db);

// Runs a deletion of visits that leaves fewer than it deletes, then builds
// the index anew from the visits left, inside the caller's transaction;
// returns what the deletion returns. Throws SqliteFailure.
int deleteRebuilding(SqliteConnection& db, const std::function<int()>& performDelete);

// Trigrams serve texts of three characters or more; shorter ones are scanned.
bool serves(std::string_view foldedText);
// The text as one literal phrase of the index's query syntax: quotes,
// operators and brackets in it are searched for, never obeyed.
std::string phrase(std::string_view foldedText);

} // namespace orvane::HistorySearchIndex
