// PersistenceService: recording, reading and deleting history visits.

#include "models/TextFolding.h"
#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "platform/UnicodeText.h"
#include "services/persistence/ChangeLog.h"
#include "services/persistence/HistorySearchIndex.h"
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

// " WHERE a AND b" from fixed fragments; empty without conditions.
std::string whereClause(const std::vector<const char*>& conditions) {
    std::string sql;
    for (const char* condition : conditions)
        sql += std::string(sql.empty() ? " WHERE " : " AND ") + condition;
    return sql;
}

// How matching visits are found: every visit newest first; only the newest
// visits (a bounded scan, enough when the text is common); the rows the
// search index names, sorted (when they are few); or every visit newest
// first that the index names (when they are many, so a page fills early).
enum class Plan { scan, newestVisits, searchIndex, searchIndexByTime };

// About the visits a bounded scan reads before the search index takes over.
constexpr int newestVisitsScanned = 1000;
// Texts too short for the index are looked for among this many newest
// visits first (they match most visits, so a page fills long before); a
// page they leave short takes every visit.
constexpr int newestVisitsForShortTexts = 5000;
// Newest visits matching at least this often (of those scanned) predict
// matches too many to sort: they are met in time order instead.
constexpr int frequentMatchesAmongNewest = 3;

// The query for matching visits, newest first: ?1 the Space, ?2 the folded
// text, ?3 the limit, ?4 the offset, ?5 the text as a phrase of the search
// index, ?6 the oldest time a bounded scan reads. The index only narrows the
// rows; instr() still decides, so every plan finds the same visits. Only
// fixed fragments make up the SQL.
std::string matchingSQL(bool bySpace, bool byText, Plan plan) {
    std::vector<const char*> conditions;
    // "+rowid" keeps the planner on the time index instead of the row ids.
    if (plan == Plan::searchIndex)
        conditions.push_back("rowid IN (SELECT rowid FROM PersistedHistoryVisitSearch"
                             " WHERE PersistedHistoryVisitSearch MATCH ?5)");
    if (plan == Plan::searchIndexByTime)
        conditions.push_back("+rowid IN (SELECT rowid FROM PersistedHistoryVisitSearch"
                             " WHERE PersistedHistoryVisitSearch MATCH ?5)");
    if (plan == Plan::newestVisits)
        conditions.push_back("visitedAt >= ?6");
    // In a Space, "+spaceID" keeps the planner on the index's few rows
    // instead of walking the Space's every visit by time.
    if (bySpace)
        conditions.push_back(plan == Plan::searchIndex ? "+spaceID = ?1" : "spaceID = ?1");
    if (byText)
        conditions.push_back("(instr(titleFolded, ?2) > 0 OR instr(urlFolded, ?2) > 0)");
    return historyColumns + whereClause(conditions) +
           " ORDER BY visitedAt DESC, rowid DESC LIMIT ?3 OFFSET ?4";
}

struct Query {
    const std::string& needle;
    const std::optional<Uuid>& spaceID;
    int limit, offset;
};

// The visits of one page; rowsRead counts the rows the query gave,
// unreadable ones included.
std::vector<HistoryVisit> selectVisits(SqliteConnection& db, const Query& query, Plan plan,
                                       std::int64_t oldestScanned = 0, int* rowsRead = nullptr) {
    auto& select = db.statement(matchingSQL(query.spaceID.has_value(), !query.needle.empty(), plan));
    if (query.spaceID)
        select.bind(1, *query.spaceID);
    if (!query.needle.empty())
        select.bind(2, query.needle);
    select.bind(3, query.limit).bind(4, query.offset);
    if (plan == Plan::searchIndex || plan == Plan::searchIndexByTime)
        select.bind(5, HistorySearchIndex::phrase(query.needle));
    if (plan == Plan::newestVisits)
        select.bind(6, oldestScanned);
    std::vector<HistoryVisit> visits;
    int rows = 0;
    while (select.step()) {
        ++rows;
        if (auto visit = visitFrom(select))
            visits.push_back(std::move(*visit));
    }
    select.reset();
    if (rowsRead)
        *rowsRead = rows;
    return visits;
}

// The stored time of the newest visits' oldest (of the Space's); nothing
// when there are no more visits than that.
std::optional<std::int64_t> newestVisitsBoundary(SqliteConnection& db, const std::optional<Uuid>& spaceID,
                                                 int count) {
    auto& select = db.statement(spaceID ? "SELECT visitedAt FROM PersistedHistoryVisit WHERE spaceID = ?1"
                                          " ORDER BY visitedAt DESC LIMIT 1 OFFSET ?2"
                                        : "SELECT visitedAt FROM PersistedHistoryVisit"
                                          " ORDER BY visitedAt DESC LIMIT 1 OFFSET ?2");
    if (spaceID)
        select.bind(1, *spaceID);
    select.bind(2, count - 1);
    std::optional<std::int64_t> boundary;
    if (select.step())
        boundary = select.integer(0);
    select.reset();
    return boundary;
}

std::vector<HistoryVisit> matchingVisits(PersistenceService::Impl& impl, std::string_view matching,
                                         const std::optional<Uuid>& spaceID, int limit, int offset) {
    DatabaseStore::Lease lease(*impl.history);
    SqliteConnection& db = *lease;
    const std::string needle = foldedForSearch(UnicodeText::trimmingWhitespaceAndNewlines(matching));
    const Query query{needle, spaceID, limit, offset};
    if (needle.empty())
        return selectVisits(db, query, Plan::scan);
    const bool indexed = HistorySearchIndex::serves(needle);
    auto boundary =
        newestVisitsBoundary(db, spaceID, indexed ? newestVisitsScanned : newestVisitsForShortTexts);
    if (!boundary) // few visits: scanning them all is the bounded scan
        return selectVisits(db, query, Plan::scan);
    if (!indexed) {
        // A page the newest visits fill is the page the full scan gives.
        int rows = 0;
        auto visits = selectVisits(db, query, Plan::newestVisits, *boundary, &rows);
        if (rows == limit)
            return visits;
        return selectVisits(db, query, Plan::scan);
    }
    // The newest visits come first in every page, so a page they fill is the
    // page the full scan gives.
    bool frequent = true; // deep pages are pages of a frequent text
    if (offset + limit <= newestVisitsScanned) {
        int rows = 0;
        auto visits = selectVisits(db, query, Plan::newestVisits, *boundary, &rows);
        if (rows == limit)
            return visits;
        frequent = rows >= frequentMatchesAmongNewest;
    }
    if (impl.searchIndexUsable) {
        try {
            return selectVisits(db, query, frequent ? Plan::searchIndexByTime : Plan::searchIndex);
        } catch (const SqliteFailure& failure) {
            // The visits themselves may be fine: they are scanned instead.
            if (impl.searchIndexUsable.exchange(false)) {
                Log::failure("search history through its index",
                             failure.error().description() + "; searching every visit instead");
                impl.scheduleSearchIndexCheck();
            }
        }
    }
    return selectVisits(db, query, Plan::scan);
}

// A write that failed because the search index is damaged or gone is run
// once more after the index is rebuilt, so no visit is lost to the index.
template <typename Write> auto writingHistory(PersistenceService::Impl& impl, Write write) {
    try {
        return write();
    } catch (const SqliteFailure& failure) {
        DatabaseStore::Lease lease(*impl.history);
        SqliteConnection& db = *lease;
        bool indexAtFault = failure.error().code == PersistenceError::Code::databaseCorrupt;
        try {
            indexAtFault = indexAtFault || !HistorySearchIndex::isPresent(db);
        } catch (const SqliteFailure& checkFailure) {
            Log::failure("check the history search index", checkFailure.error().description());
        }
        impl.searchIndexUsable = false;
        if (!indexAtFault || !impl.repairSearchIndex(db, failure.error().description()))
            throw;
        return write();
    }
}

// Unused pages below this many (1 MiB of default pages) are left for later visits.
constexpr std::int64_t minimumPagesGivenBack = 256;

// The write-ahead log still holds the deleted visits' pages, addresses and
// titles in the clear, until the next checkpoint: cleared history would stay
// readable on disk for as long as the program runs. The deletion has been
// made all the same when this fails.
void forgetDeletedPages(SqliteConnection& db) {
    try {
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const SqliteFailure& failure) {
        Log::failure("write the history file", failure.error().description());
    }
}

// A deletion that left most of the file unused (a cleared history) gives
// the space back, so the file does not stay at its largest size. The
// deletion has been made all the same when this fails.
void giveBackFreedSpace(SqliteConnection& db) {
    auto pages = [&](const char* pragma) { return db.statement(pragma).singleInteger(); };
    try {
        const std::int64_t total = pages("PRAGMA page_count"), unused = pages("PRAGMA freelist_count");
        if (unused * 2 > total && unused >= minimumPagesGivenBack)
            db.execute("VACUUM");
    } catch (const SqliteFailure& failure) {
        Log::failure("shrink the history file", failure.error().description());
    }
}

// Runs a deletion in one transaction; nothing is deleted when it fails.
template <typename Delete>
tl::expected<void, PersistenceError> deleteVisits(PersistenceService::Impl& impl, Delete performDeletes) {
    try {
        DatabaseStore::Lease lease = impl.connectionForWriting(*impl.history);
        SqliteConnection& db = *lease;
        // Not every build of SQLite overwrites what it deletes.
        db.execute("PRAGMA secure_delete = ON");
        bool committed = writingHistory(impl, [&] {
            SqliteTransaction transaction(db, SqliteTransaction::Kind::write);
            int deleted = performDeletes(db);
            if (deleted == 0)
                return false;
            ChangeLog::Entry counts;
            counts.entities = "PersistedHistoryVisit";
            counts.deleted = deleted;
            ChangeLog::append(db, PersistenceService::localAuthor, counts);
            transaction.commit();
            return true;
        });
        if (committed) {
            PersistenceService::Impl::storeDidCommit(impl.historyKey);
            giveBackFreedSpace(db);
            forgetDeletedPages(db);
        }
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
        DatabaseStore::Lease lease = connectionForWriting(*history);
        SqliteConnection& db = *lease;
        bool committed = writingHistory(*this, [&] {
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
                return false;
            ChangeLog::Entry counts;
            counts.entities = "PersistedHistoryVisit";
            counts.inserted = static_cast<int>(visits.size());
            counts.updated = updated;
            ChangeLog::append(db, localAuthor, counts);
            transaction.commit();
            return true;
        });
        if (!committed)
            return;
    } catch (const SqliteFailure& failure) {
        Log::failure("record history visit", failure.error().description());
        keepForNextWrite(std::move(visits), std::move(titles), failure.error());
        return;
    }
    bool wasFailing = false;
    {
        std::lock_guard lock(pendingMutex);
        pendingRetryDelaySeconds = firstPendingRetryDelaySeconds;
        if (historyFailure) {
            wasFailing = true;
            historyFailure->waitingVisits = pendingVisits.size();
            // Visits lost stay told until a window's notice is dismissed.
            if (historyFailure->lostVisits == 0)
                historyFailure.reset();
        }
    }
    if (wasFailing)
        postOnMainLoopLater(PersistenceService::storeDidRecover, {{"store", history->storeName()}});
    storeDidCommit(historyKey);
}

void PersistenceService::Impl::keepForNextWrite(std::vector<HistoryVisit> visits,
                                                std::vector<std::pair<Uuid, std::string>> titles,
                                                const PersistenceError& error) {
    {
        std::lock_guard lock(pendingMutex);
        // Older than what was recorded meanwhile: back in front, in order.
        visits.insert(visits.end(), std::make_move_iterator(pendingVisits.begin()),
                      std::make_move_iterator(pendingVisits.end()));
        pendingVisits = std::move(visits);
        titles.insert(titles.end(), std::make_move_iterator(pendingTitles.begin()),
                      std::make_move_iterator(pendingTitles.end()));
        pendingTitles = std::move(titles);
        std::size_t lost = 0;
        if (pendingVisits.size() > maximumWaitingVisits) {
            lost = pendingVisits.size() - maximumWaitingVisits;
            pendingVisits.erase(pendingVisits.begin(),
                                pendingVisits.begin() + static_cast<std::ptrdiff_t>(lost));
        }
        if (pendingTitles.size() > maximumWaitingVisits)
            pendingTitles.erase(pendingTitles.begin(),
                                pendingTitles.end() - static_cast<std::ptrdiff_t>(maximumWaitingVisits));
        if (!historyFailure)
            historyFailure = HistoryWriteFailure{error, 0, 0, ++historyFailureEpisodes};
        historyFailure->error = error;
        historyFailure->waitingVisits = pendingVisits.size();
        historyFailure->lostVisits += lost;
    }
    postOnMainLoopLater(PersistenceService::storeDidFail,
                        {{"store", history->storeName()}, {"description", error.description()}});
    scheduleRetryOfPendingWrite();
}

void PersistenceService::Impl::scheduleRetryOfPendingWrite() {
    double delay;
    {
        std::lock_guard lock(pendingMutex);
        if (pendingRetryArmed)
            return;
        pendingRetryArmed = true;
        delay = pendingRetryDelaySeconds;
        pendingRetryDelaySeconds = std::min(delay * 2, longestPendingRetryDelaySeconds);
    }
    // The service goes away on the main loop only, where the timer runs.
    Scheduler::mainLoop()->schedule(Seconds(delay), [this, alive = lifetime.observer()] {
        if (!alive.isAlive())
            return;
        std::lock_guard lock(pendingMutex);
        pendingRetryArmed = false;
        if (!pendingVisits.empty() || !pendingTitles.empty())
            schedulePendingWrite();
    });
}

void PersistenceService::Impl::scheduleSearchIndexCheck() {
    if (searchIndexCheckScheduled.exchange(true))
        return;
    queue->async([this] {
        searchIndexCheckScheduled = false;
        checkSearchIndex();
    });
}

void PersistenceService::Impl::checkSearchIndex() {
    if (!history->isAvailable())
        return;
    try {
        DatabaseStore::Lease lease(*history);
        SqliteConnection& db = *lease;
        auto problem = HistorySearchIndex::problem(db);
        if (!problem) {
            searchIndexUsable = true;
            return;
        }
        searchIndexUsable = false;
        repairSearchIndex(db, *problem);
    } catch (const SqliteFailure& failure) {
        searchIndexUsable = false;
        Log::failure("check the history search index", failure.error().description());
    }
}

bool PersistenceService::Impl::repairSearchIndex(SqliteConnection& db, const std::string& problem) {
    if (history->isReadOnly()) {
        Log::failure("use the history search index",
                     problem + "; the file is read-only, so history is searched without the index");
        return false;
    }
    Log::failure("use the history search index", problem + "; rebuilding it from the visits");
    try {
        HistorySearchIndex::rebuild(db);
    } catch (const SqliteFailure& failure) {
        Log::failure("rebuild the history search index",
                     failure.error().description() + "; history is searched without the index");
        return false;
    }
    Log::info("persistence", "The history search index was rebuilt.");
    searchIndexUsable = true;
    return true;
}

std::vector<HistoryVisit> PersistenceService::recentHistory(std::string_view matching,
                                                            std::optional<Uuid> spaceID, int limit) const {
    if (limit < 1)
        return {};
    try {
        // A bounded window of rows rather than every match: repeats of one
        // address may leave the list shorter than the limit.
        auto rows = matchingVisits(*impl_, matching, spaceID, limit * 4, 0);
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

tl::expected<std::vector<HistoryVisit>, PersistenceError>
PersistenceService::readHistory(std::string_view matching, std::optional<Uuid> spaceID, int limit,
                                int offset) const {
    if (limit < 1 || offset < 0)
        return std::vector<HistoryVisit>();
    try {
        return matchingVisits(*impl_, matching, spaceID, limit, offset);
    } catch (const SqliteFailure& failure) {
        Log::failure("load history", failure.error().description());
        return tl::unexpected(failure.error());
    }
}

std::vector<HistoryVisit> PersistenceService::history(std::string_view matching, std::optional<Uuid> spaceID,
                                                      int limit, int offset) const {
    return readHistory(matching, spaceID, limit, offset).value_or(std::vector<HistoryVisit>());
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
        auto bound = [&](SqliteStatement& statement) -> SqliteStatement& {
            if (visitedAfter)
                statement.bind(1, *visitedAfter);
            if (spaceID)
                statement.bind(2, *spaceID);
            return statement;
        };
        auto count = [&](const std::vector<const char*>& where) {
            auto& select = db.statement("SELECT COUNT(*) FROM PersistedHistoryVisit" + whereClause(where));
            if (!where.empty())
                bound(select);
            return select.singleInteger();
        };
        auto performDelete = [&] {
            bound(db.statement("DELETE FROM PersistedHistoryVisit" + whereClause(conditions))).run();
            return db.changes();
        };
        // Clearing most of the history (all of it, or a Space's) rebuilds the
        // index from what is left rather than marking each visit deleted.
        const std::int64_t matching = count(conditions);
        if (matching > 0 && matching * 2 >= count({}))
            return HistorySearchIndex::deleteRebuilding(db, performDelete);
        return performDelete();
    });
}

} // namespace orvane
