// PersistenceService: recording, reading and deleting history visits.

#include "models/TextFolding.h"
#include "platform/Log.h"
#include "services/persistence/ChangeLog.h"
#include "services/persistence/PersistenceServiceImpl.h"
#include "services/persistence/SqliteFailure.h"

#include <glib.h>

#include <algorithm>
#include <unordered_set>

namespace orvane {

namespace {

const std::string historyColumns =
    "SELECT id, title, urlString, tabID, spaceID, visitedAt FROM PersistedHistoryVisit";

std::optional<HistoryVisit> visitFrom(const SqliteStatement& row) {
    auto id = row.uuid(0);
    auto urlString = row.string(2);
    auto url = urlString ? Url::parse(*urlString) : std::nullopt;
    auto tabID = row.uuid(3);
    auto spaceID = row.uuid(4);
    auto visitedAt = row.date(5);
    if (!id || !url || !tabID || !spaceID || !visitedAt)
        return std::nullopt;
    return HistoryVisit(*id, row.string(1).value_or(*urlString), *url, *tabID, *spaceID, *visitedAt);
}

// White space and line breaks (Unicode's) removed from both ends.
std::string trimmed(std::string_view text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end) {
        gunichar c = g_utf8_get_char_validated(begin, end - begin);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isspace(c))
            break;
        begin = g_utf8_next_char(begin);
    }
    while (end > begin) {
        const char* previous = g_utf8_find_prev_char(begin, end);
        if (!previous)
            previous = begin;
        gunichar c = g_utf8_get_char_validated(previous, end - previous);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isspace(c))
            break;
        end = previous;
    }
    return std::string(begin, end);
}

// The query for matching visits, newest first: ?1 the Space, ?2 the folded
// text, ?3 the limit, ?4 the offset. Only fixed fragments make up the SQL.
// " WHERE a AND b" from fixed fragments; empty without conditions.
std::string whereClause(const std::vector<const char*>& conditions) {
    std::string sql;
    for (const char* condition : conditions)
        sql += std::string(sql.empty() ? " WHERE " : " AND ") + condition;
    return sql;
}

std::string matchingSQL(bool bySpace, bool byText) {
    std::vector<const char*> conditions;
    if (bySpace)
        conditions.push_back("spaceID = ?1");
    if (byText)
        conditions.push_back("(instr(titleFolded, ?2) > 0 OR instr(urlFolded, ?2) > 0)");
    return historyColumns + whereClause(conditions) +
           " ORDER BY visitedAt DESC, rowid DESC LIMIT ?3 OFFSET ?4";
}

std::vector<HistoryVisit> matchingVisits(SqliteConnection& db, std::string_view matching,
                                         const std::optional<Uuid>& spaceID, int limit, int offset) {
    std::string needle = foldedForSearch(trimmed(matching));
    auto& select = db.statement(matchingSQL(spaceID.has_value(), !needle.empty()));
    if (spaceID)
        select.bind(1, *spaceID);
    if (!needle.empty())
        select.bind(2, needle);
    select.bind(3, limit).bind(4, offset);
    std::vector<HistoryVisit> visits;
    while (select.step())
        if (auto visit = visitFrom(select))
            visits.push_back(std::move(*visit));
    select.reset();
    return visits;
}

// Runs a deletion in one transaction; nothing is deleted when it fails.
template <typename Delete>
tl::expected<void, PersistenceError> deleteVisits(PersistenceService::Impl& impl, Delete performDeletes) {
    try {
        SqliteConnection& db = impl.history->connection();
        int deleted = 0;
        {
            SqliteTransaction transaction(db, SqliteTransaction::Kind::write);
            deleted = performDeletes(db);
            if (deleted == 0)
                return {};
            ChangeLog::Entry counts;
            counts.entities = "PersistedHistoryVisit";
            counts.deleted = deleted;
            ChangeLog::append(db, PersistenceService::localAuthor, counts);
            transaction.commit();
        }
        PersistenceService::Impl::storeDidCommit(impl.historyKey);
        return {};
    } catch (const SqliteFailure& failure) {
        return tl::unexpected(failure.error());
    }
}

} // namespace

Uuid PersistenceService::recordVisit(const std::string& title, const Url& url, const Uuid& tabID,
                                     const Uuid& spaceID, Date visitedAt) const {
    HistoryVisit visit(Uuid::random(), title, url, tabID, spaceID, visitedAt);
    const Uuid id = visit.id();
    std::lock_guard lock(impl_->pendingMutex);
    impl_->pendingVisits.push_back(std::move(visit));
    impl_->schedulePendingWrite();
    return id;
}

void PersistenceService::retitleVisit(const Uuid& id, const std::string& title) const {
    std::lock_guard lock(impl_->pendingMutex);
    auto pending = std::find_if(impl_->pendingVisits.begin(), impl_->pendingVisits.end(),
                                [&](const HistoryVisit& visit) { return visit.id() == id; });
    if (pending != impl_->pendingVisits.end()) {
        *pending = HistoryVisit(id, title, pending->url(), pending->tabID(), pending->spaceID(),
                                pending->visitedAt());
        return;
    }
    impl_->pendingTitles.emplace_back(id, title);
    impl_->schedulePendingWrite();
}

void PersistenceService::Impl::schedulePendingWrite() {
    if (pendingWriteScheduled)
        return;
    pendingWriteScheduled = true;
    Impl* impl = this; // the queue is joined before the service goes away
    queue->async([impl] { impl->writePendingVisits(); });
}

void PersistenceService::Impl::writePendingVisits() {
    std::vector<HistoryVisit> visits;
    std::vector<std::pair<Uuid, std::string>> titles;
    {
        std::lock_guard lock(pendingMutex);
        visits.swap(pendingVisits);
        titles.swap(pendingTitles);
        pendingWriteScheduled = false;
    }
    if (visits.empty() && titles.empty())
        return;
    try {
        SqliteConnection& db = history->connection();
        SqliteTransaction transaction(db, SqliteTransaction::Kind::write);
        for (const auto& visit : visits) {
            db.statement("INSERT INTO PersistedHistoryVisit"
                         " (id, title, urlString, tabID, spaceID, visitedAt, titleFolded, urlFolded)"
                         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
                .bind(1, visit.id())
                .bind(2, visit.title())
                .bind(3, visit.url().absoluteString())
                .bind(4, visit.tabID())
                .bind(5, visit.spaceID())
                .bind(6, visit.visitedAt())
                .bind(7, foldedForSearch(visit.title()))
                .bind(8, foldedForSearch(visit.url().absoluteString()))
                .run();
        }
        int updated = 0;
        for (const auto& [id, title] : titles) {
            db.statement("UPDATE PersistedHistoryVisit SET title = ?2, titleFolded = ?3 WHERE id = ?1")
                .bind(1, id)
                .bind(2, title)
                .bind(3, foldedForSearch(title))
                .run();
            updated += db.changes();
        }
        if (visits.empty() && updated == 0)
            return;
        ChangeLog::Entry counts;
        counts.entities = "PersistedHistoryVisit";
        counts.inserted = static_cast<int>(visits.size());
        counts.updated = updated;
        ChangeLog::append(db, localAuthor, counts);
        transaction.commit();
    } catch (const SqliteFailure& failure) {
        Log::failure("record history visit", failure.error().description());
        return;
    }
    storeDidCommit(historyKey);
}

std::vector<HistoryVisit> PersistenceService::recentHistory(std::string_view matching,
                                                            std::optional<Uuid> spaceID, int limit) const {
    if (limit < 1)
        return {};
    try {
        // A bounded window of rows rather than every match: repeats of one
        // address may leave the list shorter than the limit.
        auto rows = matchingVisits(impl_->history->connection(), matching, spaceID, limit * 4, 0);
        std::vector<HistoryVisit> visits;
        std::unordered_set<std::string> addresses;
        for (auto& visit : rows) {
            if (!addresses.insert(visit.url().absoluteString()).second)
                continue;
            visits.push_back(std::move(visit));
            if (static_cast<int>(visits.size()) == limit)
                break;
        }
        return visits;
    } catch (const SqliteFailure& failure) {
        Log::failure("load history", failure.error().description());
        return {};
    }
}

std::vector<HistoryVisit> PersistenceService::history(std::string_view matching, std::optional<Uuid> spaceID,
                                                      int limit, int offset) const {
    if (limit < 1 || offset < 0)
        return {};
    try {
        return matchingVisits(impl_->history->connection(), matching, spaceID, limit, offset);
    } catch (const SqliteFailure& failure) {
        Log::failure("load history", failure.error().description());
        return {};
    }
}

tl::expected<void, PersistenceError>
PersistenceService::deleteHistory(const std::unordered_set<Uuid>& ids) const {
    if (ids.empty())
        return {};
    return deleteVisits(*impl_, [&](SqliteConnection& db) {
        int deleted = 0;
        for (const Uuid& id : ids) {
            db.statement("DELETE FROM PersistedHistoryVisit WHERE id = ?1").bind(1, id).run();
            deleted += db.changes();
        }
        return deleted;
    });
}

tl::expected<void, PersistenceError> PersistenceService::deleteHistory(std::optional<Date> visitedAfter,
                                                                       std::optional<Uuid> spaceID) const {
    return deleteVisits(*impl_, [&](SqliteConnection& db) {
        std::vector<const char*> conditions;
        if (visitedAfter)
            conditions.push_back("visitedAt >= ?1");
        if (spaceID)
            conditions.push_back("spaceID = ?2");
        std::string sql = "DELETE FROM PersistedHistoryVisit" + whereClause(conditions);
        auto& statement = db.statement(sql);
        if (visitedAfter)
            statement.bind(1, *visitedAfter);
        if (spaceID)
            statement.bind(2, *spaceID);
        statement.run();
        return db.changes();
    });
}

} // namespace orvane
