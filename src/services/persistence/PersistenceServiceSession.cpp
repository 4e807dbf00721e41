// PersistenceService: saving and loading the window state.

#include "models/BrowserDefaults.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "services/persistence/ChangeLog.h"
#include "services/persistence/ListTextCoding.h"
#include "services/persistence/PersistenceServiceImpl.h"
#include "services/persistence/SqliteFailure.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace orvane {

namespace {

// One entity's table and its written columns (all but "id"); the SQL is
// built from these fixed names only.
struct EntityTable {
    EntityTable(const char* name, std::vector<const char*> columns)
        : name(name), columns(std::move(columns)), update(updateSQL()), insert(insertSQL()) {}

    const char* name;
    std::vector<const char*> columns;
    std::string update;
    std::string insert;

    // ?1 is the rowid, ?2.. the columns, then changeSeq and changedBy. Only a
    // row whose values differ is written, so an unchanged save changes nothing.
    // With a mask, only the columns of its bits are written; the others keep
    // what another window may have stored meanwhile.
    std::string updateSQL(RecordFields mask = ~RecordFields(0)) const {
        std::string set, same;
        int n = 2;
        for (std::size_t i = 0; i < columns.size(); ++i, ++n) {
            if (!(mask & (RecordFields(1) << i)))
                continue;
            std::string parameter = "?" + std::to_string(n);
            set += std::string(columns[i]) + " = " + parameter + ", ";
            same += (same.empty() ? "" : " AND ") + std::string(columns[i]) + " IS " + parameter;
        }
        set += "changeSeq = ?" + std::to_string(n) + ", changedBy = ?" + std::to_string(n + 1);
        return "UPDATE " + std::string(name) + " SET " + set + " WHERE rowid = ?1 AND NOT (" + same + ")";
    }
    RecordFields allColumns() const { return (RecordFields(1) << columns.size()) - 1; }
    // ?1 is the id.
    std::string insertSQL() const {
        std::string names = "id", values = "?1";
        int n = 2;
        for (const char* column : columns) {
            names += std::string(", ") + column;
            values += ", ?" + std::to_string(n++);
        }
        names += ", changeSeq, changedBy";
        values += ", ?" + std::to_string(n) + ", ?" + std::to_string(n + 1);
        return "INSERT INTO " + std::string(name) + " (" + names + ") VALUES (" + values + ")";
    }
    int changeSeqParameter() const { return static_cast<int>(columns.size()) + 2; }
};

const EntityTable sessionTable{
    "PersistedSessionState",
    {"activeSpaceID", "activeTabID", "splitTabIDs", "splitPaneRatios", "splitLayout", "isSplitViewEnabled"}};
const EntityTable spaceTable{"PersistedBrowserSpace",
                             {"name", "symbolName", "themeColorHex", "themeAuxiliaryColorHexes",
                              "themeAppearance", "themeOpacity", "themeTexture", "dataStoreID", "createdAt"}};
const EntityTable folderTable{"PersistedBrowserFolder",
                              {"name", "spaceID", "parentFolderID", "sortOrder", "isExpanded"}};
const EntityTable tabTable{"PersistedBrowserTab",
                           {"title", "urlString", "faviconSymbol", "faviconData", "favoriteTitle",
                            "favoriteURLString", "favoriteFaviconSymbol", "favoriteFaviconData", "isFavorite",
                            "isPinned", "folderID", "spaceID", "sortOrder", "lastAccessedAt",
                            "hasBeenActivated", "userOpenedFile"}};

static_assert(int(SpaceField::count) == 9 && int(FolderField::count) == 5 && int(TabField::count) == 16,
              "a record's fields are its table's columns, in order");

// A password written into an address served its load; the session never keeps it.
std::optional<std::string> urlText(const std::optional<Url>& url) {
    return url ? std::optional(url->withoutUserInfo().absoluteString()) : std::nullopt;
}

std::optional<Url> urlFrom(const std::optional<std::string>& text) {
    return text ? Url::parse(*text) : std::nullopt;
}

std::optional<Uuid> kept(const std::optional<Uuid>& id, const std::unordered_set<Uuid>& known) {
    return id && known.contains(*id) ? id : std::nullopt;
}

struct SaveContext {
    SqliteConnection& db;
    std::int64_t sequence;
    const std::string& authorName;
    ChangeLog::Entry counts;

    void touched(const char* entity) {
        if (counts.entities.find(entity) != std::string::npos)
            return;
        counts.entities += (counts.entities.empty() ? "" : ",") + std::string(entity);
    }

    // Writes one record into its rows (every row with its id) or a new row;
    // into existing rows only the columns of `columns`.
    template <typename Bind>
    void write(const EntityTable& table, std::vector<std::int64_t>* rows, const std::string& id,
               Bind bindColumns, std::optional<RecordFields> columns = std::nullopt) {
        int changeSeq = table.changeSeqParameter();
        if (rows && !rows->empty()) {
            if (columns && *columns == 0)
                return;
            const bool whole = !columns || *columns == table.allColumns();
            for (std::int64_t row : *rows) {
                auto& update = db.statement(whole ? table.update : table.updateSQL(*columns));
                update.bind(1, row);
                bindColumns(update);
                update.bind(changeSeq, sequence).bind(changeSeq + 1, authorName).run();
                if (db.changes() > 0) {
                    counts.updated += db.changes();
                    touched(table.name);
                }
            }
            return;
        }
        auto& insert = db.statement(table.insert);
        insert.bind(1, id);
        bindColumns(insert);
        insert.bind(changeSeq, sequence).bind(changeSeq + 1, authorName).run();
        counts.inserted += 1;
        touched(table.name);
        if (rows)
            rows->push_back(db.lastInsertRowID());
        // A record written again is no longer deleted.
        db.statement("DELETE FROM PersistedDeletion WHERE entity = ?1 AND id = ?2")
            .bind(1, table.name)
            .bind(2, id)
            .run();
    }

    std::vector<std::int64_t> rowsOf(const EntityTable& table, const Uuid& id) {
        std::vector<std::int64_t> rows;
        auto& select = db.statement("SELECT rowid FROM " + std::string(table.name) + " WHERE id = ?1");
        select.bind(1, id);
        while (select.step())
            rows.push_back(*select.integer(0));
        select.reset();
        return rows;
    }

    // Deletes the record's rows and leaves a mark, so other windows drop it
    // too instead of guessing from its absence.
    void remove(const EntityTable& table, const Uuid& id) {
        db.statement("DELETE FROM " + std::string(table.name) + " WHERE id = ?1").bind(1, id).run();
        const int removed = db.changes();
        db.statement("DELETE FROM PersistedDeletion WHERE entity = ?1 AND id = ?2")
            .bind(1, table.name)
            .bind(2, id)
            .run();
        db.statement(
              "INSERT INTO PersistedDeletion (entity, id, changeSeq, changedBy) VALUES (?1, ?2, ?3, ?4)")
            .bind(1, table.name)
            .bind(2, id)
            .bind(3, sequence)
            .bind(4, authorName)
            .run();
        counts.deleted += std::max(removed, 1);
        touched(table.name);
    }

    // Writes the given records only, each with the fields its window edited;
    // rows of other records stay as they are. A record the window had loaded
    // and that is gone was removed by another window: it comes back only for
    // an edit beyond bookkeeping.
    template <typename Record, typename Bind>
    void writeEach(const EntityTable& table, const std::vector<const Record*>& records,
                   const WorkspaceChanges& changes, Bind bindColumns) {
        for (const Record* record : records) {
            auto rows = rowsOf(table, record->id);
            std::optional<RecordFields> columns;
            if (auto edited = changes.editedFields.find(record->id); edited != changes.editedFields.end())
                columns = edited->second;
            if (rows.empty() && columns && (*columns & ~bookkeepingFields(*record)) == 0)
                continue;
            write(
                table, &rows, record->id.string(), [&](SqliteStatement& s) { bindColumns(s, *record); },
                rows.empty() ? std::nullopt : columns);
        }
    }

    // Writes the records and deletes the rows of ids no longer saved. Rows
    // whose id is not a readable UUID are left as they are.
    template <typename Record, typename Bind>
    void writeAll(const EntityTable& table, const std::vector<const Record*>& records, Bind bindColumns) {
        std::unordered_map<Uuid, std::vector<std::int64_t>> index;
        auto& select = db.statement("SELECT rowid, id FROM " + std::string(table.name));
        while (select.step())
            if (auto id = select.uuid(1))
                index[*id].push_back(*select.integer(0));
        select.reset();

        std::unordered_set<Uuid> saved;
        for (const Record* record : records) {
            saved.insert(record->id);
            auto& rows = index[record->id];
            write(table, &rows, record->id.string(), [&](SqliteStatement& s) { bindColumns(s, *record); });
        }
        for (const auto& [id, rows] : index)
            if (!saved.contains(id))
                remove(table, id);
    }
};

// Writes all given records (whole) or only those a window changed.
struct RecordWriter {
    SaveContext& context;
    const WorkspaceChanges* changes; // nil: the whole state

    template <typename Record, typename Bind>
    void operator()(const EntityTable& table, const std::vector<const Record*>& records,
                    const std::unordered_set<Uuid>* deleted, Bind bindColumns) {
        if (!changes) {
            context.writeAll(table, records, bindColumns);
            return;
        }
        context.writeEach(table, records, *changes, bindColumns);
        for (const Uuid& id : *deleted)
            context.remove(table, id);
    }
};

// The session row of one window: "window:" and the window's id.
std::string windowSessionID(std::string_view windowID) {
    return "window:" + std::string(windowID);
}

// Windows' own rows beyond the newest this many are of windows long closed.
constexpr int keptWindowSessions = 32;

void writeSessionRow(SaveContext& context, const std::string& id, const BrowserWindowState& state) {
    auto& select = context.db.statement("SELECT rowid FROM PersistedSessionState WHERE id = ?1 LIMIT 1");
    select.bind(1, id);
    std::vector<std::int64_t> rows;
    if (select.step())
        rows.push_back(*select.integer(0));
    select.reset();
    context.write(sessionTable, &rows, id, [&](SqliteStatement& s) {
        s.bind(2, state.activeSpaceID)
            .bind(3, state.activeTabID)
            .bind(4, ListTextCoding::encodeUUIDList(state.splitTabIDs))
            .bind(5, ListTextCoding::encodeDoubleList(state.splitPaneRatios))
            .bind(6, state.splitLayout)
            .bind(7, state.isSplitViewEnabled);
    });
}

// The shared row ("main", which a window without a row of its own opens
// with) and, for a window that has an id, the window's own.
void writeSession(SaveContext& context, const BrowserWindowState& state, std::string_view windowID) {
    writeSessionRow(context, "main", state);
    if (windowID.empty())
        return;
    writeSessionRow(context, windowSessionID(windowID), state);
    context.db
        .statement("DELETE FROM PersistedSessionState WHERE id LIKE 'window:%' AND rowid NOT IN"
                   " (SELECT rowid FROM PersistedSessionState WHERE id LIKE 'window:%'"
                   " ORDER BY changeSeq DESC LIMIT ?1)")
        .bind(1, keptWindowSessions)
        .run();
}

void writeSpaces(RecordWriter& writer, const BrowserWindowState& state) {
    std::vector<const BrowserSpace*> spaces;
    for (const auto& space : writer.changes ? writer.changes->spaces : state.spaces)
        spaces.push_back(&space);
    const auto* deleted = writer.changes ? &writer.changes->deleted.spaces : nullptr;
    writer(spaceTable, spaces, deleted, [](SqliteStatement& s, const BrowserSpace& space) {
        auto colours = space.themeAuxiliaryColorHexes.empty()
                           ? std::nullopt
                           : std::optional(ListTextCoding::encodeTextList(space.themeAuxiliaryColorHexes));
        s.bind(2, space.name)
            .bind(3, space.symbolName)
            .bind(4, space.themeColorHex)
            .bind(5, colours)
            .bind(6, rawValue(space.themeAppearance))
            .bind(7, space.themeOpacity)
            .bind(8, space.themeTexture)
            .bind(9, space.dataStoreID)
            .bind(10, space.createdAt);
    });
}

void writeFolders(RecordWriter& writer, const BrowserWindowState& state,
                  const std::unordered_set<Uuid>& spaceIDs, const std::unordered_set<Uuid>& folderIDs) {
    std::vector<const BrowserFolder*> folders;
    for (const auto& folder : writer.changes ? writer.changes->folders : state.folders)
        if (spaceIDs.contains(folder.spaceID))
            folders.push_back(&folder);
    const auto* deleted = writer.changes ? &writer.changes->deleted.folders : nullptr;
    writer(folderTable, folders, deleted, [&](SqliteStatement& s, const BrowserFolder& folder) {
        s.bind(2, folder.name)
            .bind(3, folder.spaceID)
            .bind(4, kept(folder.parentFolderID, folderIDs))
            .bind(5, folder.sortOrder)
            .bind(6, folder.isExpanded);
    });
}

void writeTabs(RecordWriter& writer, const BrowserWindowState& state,
               const std::unordered_set<Uuid>& spaceIDs, const std::unordered_set<Uuid>& folderIDs) {
    std::vector<const BrowserTab*> tabs;
    for (const auto& tab : writer.changes ? writer.changes->tabs : state.tabs)
        if (spaceIDs.contains(tab.spaceID))
            tabs.push_back(&tab);
    const auto* deleted = writer.changes ? &writer.changes->deleted.tabs : nullptr;
    writer(tabTable, tabs, deleted, [&](SqliteStatement& s, const BrowserTab& tab) {
        s.bind(2, tab.title)
            .bind(3, urlText(tab.url))
            .bind(4, tab.faviconSymbol)
            .bind(5, tab.faviconData)
            .bind(6, tab.favoriteTitle)
            .bind(7, urlText(tab.favoriteURL))
            .bind(8, tab.favoriteFaviconSymbol)
            .bind(9, tab.favoriteFaviconData)
            .bind(10, tab.isFavorite)
            .bind(11, tab.isPinned)
            .bind(12, kept(tab.folderID, folderIDs))
            .bind(13, tab.spaceID)
            .bind(14, tab.sortOrder)
            .bind(15, tab.lastAccessedAt)
            .bind(16, tab.hasBeenActivated)
            .bind(17, tab.userOpenedFile);
    });
}

std::optional<BrowserSpace> spaceFrom(const SqliteStatement& row, Date now) {
    auto id = row.uuid(0);
    if (!id)
        return std::nullopt;
    BrowserSpace::Fields fields;
    fields.id = *id;
    fields.name = row.string(1).value_or(tr("Space"));
    fields.symbolName = row.string(2).value_or("sparkle");
    fields.themeColorHex = row.string(3);
    fields.themeAuxiliaryColorHexes = ListTextCoding::decodeTextList(row.string(4).value_or(""));
    fields.themeAppearance = spaceThemeAppearanceFromRawValue(row.string(5).value_or(""))
                                 .value_or(SpaceThemeAppearance::automatic);
    fields.themeOpacity = row.optionalReal(6).value_or(BrowserSpace::defaultThemeOpacity);
    fields.themeTexture = row.optionalReal(7).value_or(0.0);
    fields.dataStoreID = row.uuid(8);
    fields.createdAt = row.date(9).value_or(now);
    return BrowserSpace(std::move(fields));
}

std::optional<BrowserFolder> folderFrom(const SqliteStatement& row) {
    auto id = row.uuid(0);
    auto spaceID = row.uuid(2);
    if (!id || !spaceID)
        return std::nullopt;
    BrowserFolder folder;
    folder.id = *id;
    folder.name = row.string(1).value_or(tr("New Folder"));
    folder.spaceID = *spaceID;
    folder.parentFolderID = row.uuid(3);
    folder.sortOrder = row.real(4);
    folder.isExpanded = row.boolean(5);
    return folder;
}

std::optional<BrowserTab> tabFrom(const SqliteStatement& row, Date now) {
    auto id = row.uuid(0);
    auto spaceID = row.uuid(12);
    if (!id || !spaceID)
        return std::nullopt;
    BrowserTab::Fields fields;
    fields.id = *id;
    fields.title = row.string(1).value_or(BrowserDefaults::newTabTitle());
    fields.url = urlFrom(row.string(2));
    fields.faviconSymbol = row.string(3).value_or("globe");
    fields.faviconData = row.data(4);
    fields.favoriteTitle = row.string(5);
    fields.favoriteURL = urlFrom(row.string(6));
    fields.favoriteFaviconSymbol = row.string(7);
    fields.favoriteFaviconData = row.data(8);
    fields.isFavorite = row.boolean(9);
    fields.isPinned = row.boolean(10);
    fields.folderID = row.uuid(11);
    fields.spaceID = *spaceID;
    fields.sortOrder = row.real(13);
    fields.lastAccessedAt = row.date(14).value_or(now);
    fields.hasBeenActivated = row.optionalBoolean(15); // absent: activated unless a favorite
    fields.userOpenedFile = row.boolean(16);
    return BrowserTab(std::move(fields));
}

// A file opened read-only keeps the columns of the version it was written with.
bool hasColumn(SqliteConnection& db, const char* table, const char* column) {
    auto& select = db.statement("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
    select.bind(1, std::string(table)).bind(2, std::string(column));
    const bool found = select.step();
    select.reset();
    return found;
}

template <typename Record, typename Make>
std::vector<Record> readAll(SqliteConnection& db, const std::string& sql, Make make) {
    std::vector<Record> records;
    auto& select = db.statement(sql);
    while (select.step())
        if (auto record = make(select))
            records.push_back(std::move(*record));
    select.reset();
    return records;
}

} // namespace

tl::expected<void, PersistenceError> PersistenceService::saveState(const BrowserWindowState& state,
                                                                   const ChangeAuthor* author) const {
    return writeState(state, nullptr, author, {});
}

tl::expected<void, PersistenceError> PersistenceService::saveChanges(const BrowserWindowState& state,
                                                                     const WorkspaceChanges& changes,
                                                                     const ChangeAuthor* author,
                                                                     std::string_view windowID) const {
    return writeState(state, &changes, author, windowID);
}

tl::expected<void, PersistenceError> PersistenceService::writeState(const BrowserWindowState& state,
                                                                    const WorkspaceChanges* changes,
                                                                    const ChangeAuthor* author,
                                                                    std::string_view windowID) const {
    try {
        DatabaseStore::Lease lease = impl_->connectionForWriting(*impl_->workspace);
        SqliteConnection& db = *lease;
        const std::string authorName = author ? author->name() : std::string(localAuthor);
        bool changed = false;
        {
            SqliteTransaction transaction(db, SqliteTransaction::Kind::write);
            SaveContext context{db, ChangeLog::append(db, authorName, {}), authorName, {}};
            RecordWriter writer{context, changes};
            std::unordered_set<Uuid> spaceIDs, folderIDs;
            for (const auto& space : state.spaces)
                spaceIDs.insert(space.id);
            for (const auto& folder : state.folders)
                folderIDs.insert(folder.id);
            if (!changes || changes->windowStateChanged)
                writeSession(context, state, windowID);
            writeSpaces(writer, state);
            writeFolders(writer, state, spaceIDs, folderIDs);
            writeTabs(writer, state, spaceIDs, folderIDs);
            changed = context.counts.inserted + context.counts.updated + context.counts.deleted > 0;
            if (changed) {
                ChangeLog::updateCounts(db, context.sequence, context.counts);
                // Marks as old as the change log's oldest entry tell no reader anything new.
                db.statement("DELETE FROM PersistedDeletion WHERE changeSeq <= ?1")
                    .bind(1, context.sequence - ChangeLog::retainedEntries)
                    .run();
                transaction.commit();
            } else {
                transaction.rollback(); // nothing new: leave no change-log entry
            }
        }
        if (changed)
            Impl::storeDidCommit(impl_->workspaceKey);
        return {};
    } catch (const SqliteFailure& failure) {
        Log::failure("save session", failure.error().description());
        return tl::unexpected(failure.error());
    }
}

std::optional<BrowserWindowState> PersistenceService::loadState(WorkspaceDeletions* deletions,
                                                                std::string_view windowID,
                                                                bool* ownSelectionFound) const {
    if (ownSelectionFound)
        *ownSelectionFound = false;
    try {
        DatabaseStore::Lease lease(*impl_->workspace);
        SqliteConnection& db = *lease;
        SqliteTransaction snapshot(db, SqliteTransaction::Kind::read);
        if (deletions) {
            *deletions = {};
            auto& marks = db.statement("SELECT entity, id FROM PersistedDeletion");
            while (marks.step()) {
                auto id = marks.uuid(1);
                const std::string entity = marks.string(0).value_or("");
                if (!id)
                    continue;
                if (entity == spaceTable.name)
                    deletions->spaces.insert(*id);
                else if (entity == folderTable.name)
                    deletions->folders.insert(*id);
                else if (entity == tabTable.name)
                    deletions->tabs.insert(*id);
            }
            marks.reset();
        }

        // The window's own row, else the shared one, else whichever there is.
        auto& session =
            db.statement("SELECT activeSpaceID, activeTabID, splitTabIDs, splitPaneRatios, splitLayout,"
                         " isSplitViewEnabled, id = ?1 FROM PersistedSessionState"
                         " ORDER BY id = ?1 DESC, id = 'main' DESC, rowid LIMIT 1");
        session.bind(1, windowID.empty() ? std::string() : windowSessionID(windowID));
        if (!session.step()) {
            session.reset();
            return std::nullopt;
        }
        const bool ownRow = !windowID.empty() && session.boolean(6);
        BrowserWindowState state;
        std::optional<Uuid> activeSpaceID = session.uuid(0);
        state.activeTabID = session.uuid(1);
        state.splitTabIDs = ListTextCoding::decodeUUIDList(session.string(2).value_or(""));
        state.splitPaneRatios = ListTextCoding::decodeDoubleList(session.string(3).value_or(""));
        state.splitLayout = session.string(4).value_or("horizontal");
        state.isSplitViewEnabled = session.boolean(5);
        session.reset();

        const Date now = std::chrono::system_clock::now();
        state.spaces = readAll<BrowserSpace>(
            db,
            "SELECT id, name, symbolName, themeColorHex, themeAuxiliaryColorHexes, themeAppearance, "
            "themeOpacity,"
            " themeTexture, dataStoreID, createdAt FROM PersistedBrowserSpace ORDER BY createdAt, rowid",
            [&](const SqliteStatement& row) { return spaceFrom(row, now); });
        state.folders =
            readAll<BrowserFolder>(db,
                                   "SELECT id, name, spaceID, parentFolderID, sortOrder, isExpanded"
                                   " FROM PersistedBrowserFolder ORDER BY sortOrder, rowid",
                                   folderFrom);
        state.tabs = readAll<BrowserTab>(
            db,
            "SELECT id, title, urlString, faviconSymbol, faviconData, favoriteTitle, favoriteURLString,"
            " favoriteFaviconSymbol, favoriteFaviconData, isFavorite, isPinned, folderID, spaceID, sortOrder,"
            " lastAccessedAt, hasBeenActivated, " +
                std::string(hasColumn(db, tabTable.name, "userOpenedFile") ? "userOpenedFile" : "0") +
                " FROM PersistedBrowserTab ORDER BY sortOrder, rowid",
            [&](const SqliteStatement& row) { return tabFrom(row, now); });
        snapshot.commit();

        if (!activeSpaceID && !state.spaces.empty())
            activeSpaceID = state.spaces.front().id;
        if (!activeSpaceID)
            return std::nullopt;
        state.activeSpaceID = *activeSpaceID;
        if (ownSelectionFound)
            *ownSelectionFound = ownRow;
        return state;
    } catch (const SqliteFailure& failure) {
        Log::failure("load session", failure.error().description());
        return std::nullopt;
    }
}

} // namespace orvane
