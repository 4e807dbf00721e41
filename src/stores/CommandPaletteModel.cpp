/*
 * Holds the state of the command palette and address editor, builds their rows and carries out the
 * chosen one. An open method fills the presentation fields and reset copies them into the view
 * state; after that each change of text, provider or Space asks history_ for visits, whose answer
 * arrives later and refreshes the rows. Rows are not stored: visibleCommands builds candidates
 * from tabs, history, Spaces and commands, filters them, drops duplicates and cuts the list, so an
 * index is meaningful just for the list built at that moment. A chosen row closes the palette
 * first, and its action runs in a later scheduler turn.
 */
#include "stores/CommandPaletteModel.h"

#include "models/BrowserCommandTitles.h"
#include "models/DeveloperModeConfiguration.h"
#include "models/HostText.h"
#include "models/SidebarAccessibilitySlug.h"
#include "models/TypedText.h"
#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "platform/UnicodeText.h"
#include "platform/WindowPlatform.h"
#include "repositories/HistoryRepository.h"
#include "services/pages/FaviconService.h"
#include "services/pages/NavigationService.h"
#include "stores/BrowserStore.h"
#include "stores/OnboardingModel.h"
#include "stores/SpaceSetupModel.h"

#include <algorithm>
#include <glib.h>
#include <set>

namespace orvane {
namespace {

// recentVisits cuts lists of these lengths out of the history answer's recent visits, so both must
// stay within recentLimit; the assertion stops the build otherwise.
constexpr std::size_t pastSearchScanLimit = 40;
constexpr std::size_t defaultListVisitLimit = 6;
static_assert(pastSearchScanLimit <= PaletteHistorySearch::recentLimit &&
              defaultListVisitLimit <= PaletteHistorySearch::recentLimit);
// Applied after duplicates are dropped, so that a repeated row does not use up one of the six
// places.
constexpr std::size_t visibleRowLimit = 6;

std::string lower(std::string_view text) {
    return TypedText::caseFolded(text);
}

std::string trim(std::string_view text) {
    return std::string(TypedText::trimmed(text));
}

// The needle must already have gone through lower; only the haystack is folded here, which spares
// folding the same needle again for each row.
bool containsIgnoringCase(const std::string& haystack, const std::string& loweredNeedle) {
    return lower(haystack).find(loweredNeedle) != std::string::npos;
}

std::string hostDisplayText(const std::optional<Url>& url) {
    if (!url || !url->host())
        return {};
    return *url->host();
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty())
            out += ' ';
        out += part;
    }
    return out;
}

// The typed text as the completion test reads it, measured once for all the
// candidates rather than once for each.
struct CompletionQuery {
    explicit CompletionQuery(const std::string& text)
        : characters(UnicodeText::characterCount(text)), lowered(lower(text)) {}
    std::size_t characters;
    std::string lowered;
};

// c completes q: begins with q, case ignored, and is longer in characters.
std::optional<std::string> completionSuffix(const std::string& candidate, const CompletionQuery& query) {
    // A text has no more characters than bytes: a long typed text is past
    // every candidate without measuring any.
    if (candidate.size() <= query.characters)
        return std::nullopt;
    // Lengths are compared in characters because the prefix is cut in characters. With "git"
    // typed, "github.com" has 10 characters against 3, its prefix "git" matches, and the suffix
    // returned is "hub.com". A candidate equal to the typed text has nothing to add and is
    // refused.
    if (UnicodeText::characterCount(candidate) <= query.characters)
        return std::nullopt;
    const std::string prefix = UnicodeText::prefixCharacters(candidate, query.characters);
    if (lower(prefix) != query.lowered)
        return std::nullopt;
    // The cut uses the byte length of the candidate's own prefix, so a letter of several bytes is
    // not split and the suffix keeps the candidate's spelling.
    return candidate.substr(prefix.size());
}

bool visitContains(const HistoryVisit& visit, const std::string& loweredText) {
    return lower(visit.title()).find(loweredText) != std::string::npos ||
           lower(visit.url().absoluteString()).find(loweredText) != std::string::npos;
}

std::string stripHostPrefixes(std::string text) {
    if (text.starts_with("www."))
        text.erase(0, 4);
    if (text.starts_with("en."))
        text.erase(0, 3);
    return text;
}

} // namespace

CommandPaletteModel::CommandPaletteModel(BrowserStore& store, SpaceSetupModel& spaceSetup,
                                         OnboardingModel& onboarding)
    : isCommandPalettePresented(false), commandPaletteInitialText(), commandPaletteResumeQuery(),
      commandPaletteSessionID(Uuid::random()), commandPalettePrefersCurrentTabNavigation(false),
      commandPaletteWasOpenedFromSidebarAddress(false), commandPaletteOpensNewTab(false),
      addressFocusRequestID(Uuid::random()), store_(store), onboarding_(onboarding), spaceSetup_(spaceSetup),
      history_(store.sharedHistoryRepository()) {
    history_.signalAnswered().connect(sigc::mem_fun(*this, &CommandPaletteModel::historyAnswered));
    // An address another program hands over, or the Space composer, takes the window.
    externalURLConnection_ = store_.signalWillOpenExternalURL().connect([this] { dismissCommandPalette(); });
    spaceSetupConnection_ = spaceSetup_.signalSetupBegins().connect([this] { dismissCommandPalette(); });
    activeSpaceConnection_ = store_.activeSpaceID.signalChanged().connect(
        sigc::mem_fun(*this, &CommandPaletteModel::activeSpaceChanged));
    activeTabConnection_ = store_.activeTabID.signalChanged().connect(
        sigc::mem_fun(*this, &CommandPaletteModel::activeTabChanged));
    // Only tabs that come or go refresh the rows from here. A change of title or order inside the
    // list does not, though the next rebuild for another reason picks it up.
    tabsConnection_ = store_.tabs.signalItemsChanged().connect([this](const ItemChanges& changes) {
        if (std::any_of(changes.begin(), changes.end(), [](const ItemChange& change) {
                return change.kind == ItemChange::Kind::inserted || change.kind == ItemChange::Kind::removed;
            }))
            followTabs();
    });
}

CommandPaletteModel::~CommandPaletteModel() {
    // The store and the Space composer are held by reference and are destroyed after this model in
    // BrowserWindowModel. Their signals would otherwise keep calling handlers that hold a pointer
    // to a model that is gone.
    externalURLConnection_.disconnect();
    spaceSetupConnection_.disconnect();
    activeSpaceConnection_.disconnect();
    activeTabConnection_.disconnect();
    tabsConnection_.disconnect();
}

// --- presentation -------------------------------------------------------------------

bool CommandPaletteModel::isNewTabPaletteActive() const {
    return isCommandPalettePresented() && commandPaletteOpensNewTab();
}

void CommandPaletteModel::openEmptyCommandPalette(bool opensNewTab) {
    // The first run's onboarding blocks both this way in and the address editor, before any field
    // is touched.
    if (onboarding_.isInitialOnboardingBlockingBrowsing())
        return;
    // The fields are filled before the palette is presented, so whoever reacts to
    // isCommandPalettePresented finds them complete. They do not change query_ by themselves;
    // reset copies the initial text over. If the palette is already open, the fields and the
    // session ID still change and presentCommandPalette does nothing.
    commandPaletteInitialText.set("");
    commandPaletteResumeQuery.set("");
    commandPaletteSessionID.set(Uuid::random());
    commandPalettePrefersCurrentTabNavigation.set(false);
    commandPaletteWasOpenedFromSidebarAddress.set(false);
    commandPaletteOpensNewTab.set(opensNewTab);
    presentCommandPalette();
}

void CommandPaletteModel::openCommandPalette() {
    openEmptyCommandPalette(false);
}

void CommandPaletteModel::openNewTabCommandPalette() {
    openEmptyCommandPalette(true);
}

void CommandPaletteModel::toggleAddressEditor(bool fromSidebar) {
    if (onboarding_.isInitialOnboardingBlockingBrowsing())
        return;
    // The same command closes an open palette, however it was opened, and does not turn it into an
    // address editor.
    if (isCommandPalettePresented()) {
        dismissCommandPalette();
        return;
    }
    const auto tab = store_.activeTab();
    const std::optional<Url> address = tab ? tab->url : std::nullopt;
    commandPaletteInitialText.set(address ? address->absoluteString() : std::string());
    // When the current address is a results page, this holds the words searched for. The list can
    // then work with those words while the field shows the address. For any other address it is
    // empty, which turns resuming off.
    commandPaletteResumeQuery.set(
        address ? store_.navigationService().searchQuery(*address).value_or(std::string()) : std::string());
    commandPaletteSessionID.set(Uuid::random());
    // This flag is what makes the palette an address editor: it is read by
    // isAddressEditingPalette, it allows a state without a highlighted row, and it closes the
    // palette when another tab becomes active.
    commandPalettePrefersCurrentTabNavigation.set(true);
    commandPaletteWasOpenedFromSidebarAddress.set(fromSidebar);
    commandPaletteOpensNewTab.set(false);
    presentCommandPalette();
    // A new ID goes out after the palette is presented, so each opening counts as a fresh request
    // for focus even if the address is the same as last time.
    addressFocusRequestID.set(Uuid::random());
}

void CommandPaletteModel::focusAddressBar() {
    toggleAddressEditor(false);
}

void CommandPaletteModel::focusSidebarAddressBar() {
    toggleAddressEditor(true);
}

// The opening animation belongs to the window's palette view.
void CommandPaletteModel::presentCommandPalette() {
    if (isCommandPalettePresented())
        return;
    isCommandPalettePresented.set(true);
}

void CommandPaletteModel::dismissCommandPalette() {
    // Signals call this without checking whether the palette is open, so it has to work when it is
    // closed too. Clearing the new-tab flag here is why run reads that flag before it dismisses.
    isCommandPalettePresented.set(false);
    commandPalettePrefersCurrentTabNavigation.set(false);
    commandPaletteWasOpenedFromSidebarAddress.set(false);
    commandPaletteOpensNewTab.set(false);
    store_.platform().endTextEditing();
}

bool CommandPaletteModel::consumeCommandPaletteNewTabIntent() {
    const bool opensNewTab = commandPaletteOpensNewTab();
    // Reading the intent uses it up, so a second call returns false until the palette is opened
    // for a new tab again.
    commandPaletteOpensNewTab.set(false);
    return opensNewTab;
}

// --- view state -------------------------------------------------------------------

void CommandPaletteModel::reset() {
    // The text and the provider are set before the selection because initialSelection reads both.
    // An untouched address without a provider gives -1, anything else gives 0.
    query_ = commandPaletteInitialText();
    selectedSearchProvider_.reset();
    selectedCommandIndex_ = initialSelection();
    selectedRowKey_.reset();
    ++fieldFocusRequest_;
    history_.clear();
    searchHistory();
}

void CommandPaletteModel::setQuery(std::string query) {
    // The same text sent again must not move the highlight back to the start or ask history again.
    if (query == query_)
        return;
    query_ = std::move(query);
    selectedCommandIndex_ = initialSelection();
    // Typing drops the remembered row, so the highlight stays at its starting index while later
    // answers change the rows under it.
    selectedRowKey_.reset();
    searchHistory();
}

void CommandPaletteModel::setSelectedSearchProvider(std::optional<SearchProvider> provider) {
    // Compared before the assignment, since provider is moved from on the next step. Choosing the
    // same provider again keeps the highlight but still asks for focus.
    const bool changed = provider != selectedSearchProvider_;
    selectedSearchProvider_ = std::move(provider);
    if (changed) {
        selectedCommandIndex_ = initialSelection();
        selectedRowKey_.reset();
    }
    ++fieldFocusRequest_;
    // activateSearchProviderFromQuery empties query_ directly and relies on this call to search
    // again for the emptied text.
    searchHistory();
}

void CommandPaletteModel::searchHistory() {
    // The text is trimmed exactly as filteredCommands trims it. matchingVisits compares the two,
    // and a difference in blanks would keep an answer from being taken as it stands.
    history_.search(trim(commandQueryText()), store_.activeSpaceID());
}

void CommandPaletteModel::historyAnswered() {
    // The highlight moves before the signal goes out, so listeners that read the index find it
    // already matched to the new rows.
    keepSelectedRow();
    rowsChanged_.emit();
}

void CommandPaletteModel::keepSelectedRow() {
    // A key exists just after the user has moved the highlight by hand. Without one the index
    // stays where it is and the row under it may change.
    if (!selectedRowKey_)
        return;
    const auto rows = visibleCommands();
    // If two new rows arrive above a row chosen at index 2, its key is found again at index 4 and
    // the highlight follows. A row that is gone or was pushed past the visible limit is not found,
    // and the old index stays.
    for (std::size_t index = 0; index < rows.size(); ++index)
        if (rowKey(rows[index]) == *selectedRowKey_) {
            selectedCommandIndex_ = static_cast<int>(index);
            break;
        }
}

void CommandPaletteModel::followTabs() {
    // Several tab changes in one turn lead to a single refresh: the flag stays set until the
    // scheduled call runs, and further calls return here.
    if (!isCommandPalettePresented() || followsTabs_)
        return;
    followsTabs_ = true;
    store_.scheduler().schedule(Seconds(0), [this, alive = lifetime_.observer()] {
        // The scheduled call can outlive the model, so the observer is asked before any member is
        // read.
        if (!alive.isAlive())
            return;
        followsTabs_ = false;
        if (!isCommandPalettePresented())
            return;
        keepSelectedRow();
        // Closing a tab can shorten the list. A highlight at index 5 is outside a list of five
        // rows, so it goes back to the starting selection.
        if (selectedCommandIndex_ >= static_cast<int>(visibleCommands().size()))
            selectedCommandIndex_ = initialSelection();
        rowsChanged_.emit();
    });
}

void CommandPaletteModel::activeTabChanged() {
    // The address editor edits the address of the current tab, so its text would belong to the
    // wrong tab after a switch. A plain palette stays open and refreshes its rows.
    if (isCommandPalettePresented() && commandPalettePrefersCurrentTabNavigation())
        dismissCommandPalette();
    else
        followTabs();
}

void CommandPaletteModel::activeSpaceChanged() {
    if (!isCommandPalettePresented())
        return;
    // Rows of the former Space no longer apply, so a row chosen by hand is forgotten too. Until
    // the new answer comes, matchingVisits and recentVisits return nothing, because the old answer
    // carries the other Space's ID.
    selectedCommandIndex_ = initialSelection();
    selectedRowKey_.reset();
    searchHistory();
    // The new Space's tabs once the switch is done, its history when read.
    followTabs();
}

std::string CommandPaletteModel::rowKey(const PaletteCommand& command) {
    // Identifies a row across rebuilds by its action and title. Detail, icon and source label are
    // left out, so a row is still recognised when just those change.
    return std::to_string(static_cast<int>(command.action.kind)) + "|" +
           (command.action.id ? command.action.id->string() : std::string()) + "|" + command.action.text +
           "|" + command.title;
}

bool CommandPaletteModel::shouldSelectCurrentURL() const {
    const auto& initial = commandPaletteInitialText();
    // Compares texts and does not track edits: changing the address and typing it back exactly
    // makes this true again. An empty initial text does not count, so a plain palette starts with
    // its first row highlighted.
    return !initial.empty() && query_ == initial;
}

bool CommandPaletteModel::opensCurrentAddress() const {
    return isAddressEditingPalette() && shouldSelectCurrentURL() && !selectedSearchProvider_;
}

int CommandPaletteModel::initialSelection() const {
    // -1 stands for no highlighted row. In that state performSelectedCommand opens the address in
    // the field and moveSelection enters the list from either end.
    return opensCurrentAddress() ? -1 : 0;
}

bool CommandPaletteModel::isResumingSearchURL() const {
    return !commandPaletteResumeQuery().empty() && shouldSelectCurrentURL();
}

std::string CommandPaletteModel::commandQueryText() const {
    // On an untouched results page for "rust book", query_ is the page's address and this returns
    // "rust book". The first edit of the field makes it return the field's own text.
    return isResumingSearchURL() ? commandPaletteResumeQuery() : query_;
}

// --- rows ---------------------------------------------------------------------------

std::vector<PaletteCommand> CommandPaletteModel::visibleCommands() const {
    // Each call builds the whole list anew. Code that needs the rows several times should build
    // them once and use the overloads that take rows.
    auto rows = dedupedCommands(filteredCommands());
    if (rows.size() > visibleRowLimit)
        rows.resize(visibleRowLimit);
    return rows;
}

std::vector<PaletteCommand> CommandPaletteModel::filteredCommands() const {
    const std::string t = trim(commandQueryText());
    // An untouched address is not a search, so the editor shows the default list and not rows that
    // happen to contain the address.
    if (isAddressEditingPalette() && shouldSelectCurrentURL())
        return defaultSuggestions();
    auto candidates = commandCandidates(t, isResumingSearchURL());
    if (t.empty())
        return candidates;
    const std::string needle = lower(t);
    std::vector<PaletteCommand> kept;
    for (auto& command : candidates) {
        // The filter runs over all candidates, including the rows made for the typed text. Those
        // pass because they carry the text in their title or searchText, so a new kind of row must
        // do the same or it will vanish here. The base commands have no searchText and are found
        // by title.
        if (containsIgnoringCase(command.title, needle) ||
            (command.detail && containsIgnoringCase(*command.detail, needle)) ||
            (command.sourceLabel && containsIgnoringCase(*command.sourceLabel, needle)) ||
            containsIgnoringCase(command.searchText, needle))
            kept.push_back(std::move(command));
    }
    return kept;
}

std::vector<PaletteCommand> CommandPaletteModel::commandCandidates(const std::string& query,
                                                                   bool resuming) const {
    // The general rows follow whatever is put at the head, in the order tabs, visits, Spaces,
    // commands. The order matters twice: dedupedCommands keeps the first of two equal rows, and
    // the list is cut from the end.
    std::vector<PaletteCommand> general = tabCommands();
    for (auto& rows : {historyCommands(query), spaceCommands(), baseCommands()})
        general.insert(general.end(), rows.begin(), rows.end());

    auto followedByGeneral = [&](std::vector<PaletteCommand> head) {
        head.insert(head.end(), general.begin(), general.end());
        return head;
    };

    if (selectedSearchProvider_) {
        const auto& provider = *selectedSearchProvider_;
        auto suggestions = providerSearchSuggestionCommands(provider, query);
        // With a provider chosen and nothing typed, the list is that provider's past searches
        // alone, without tabs or commands.
        if (query.empty())
            return suggestions;
        PaletteCommand search;
        search.title = query;
        search.symbolName = "magnifyingglass";
        search.searchText = provider.name() + " " + query;
        search.sourceLabel = "Search";
        search.style = PaletteCommandStyle::providerSearch(provider);
        search.action = PaletteAction::search(provider, query);
        std::vector<PaletteCommand> head{search};
        const std::string loweredQuery = lower(query);
        // The typed text already has its own row at the top, so a past search that differs from it
        // just in case is skipped. dedupedCommands would not catch it, since it leaves search rows
        // alone.
        for (auto& suggestion : suggestions)
            if (lower(suggestion.title) != loweredQuery)
                head.push_back(std::move(suggestion));
        return followedByGeneral(std::move(head));
    }
    if (query.empty())
        return defaultSuggestions();

    const PaletteCommand searchOrGo = searchOrGoCommand(query, resuming);
    // A completion goes first, where the starting highlight is, so Return opens the completed
    // target; the row for the text as typed comes second. While resuming, the text was taken from
    // the address and not typed, so nothing is completed.
    if (!resuming)
        if (auto suggestion = autocompleteSuggestion(query, true))
            return followedByGeneral({suggestion->command, searchOrGo});
    // A query that names a provider puts that provider's row first, ahead of the plain search. The
    // address editor skips this.
    if (!commandPalettePrefersCurrentTabNavigation())
        if (const auto* provider = store_.navigationService().searchProviderMatching(query)) {
            std::vector<PaletteCommand> head;
            for (auto& row : searchProviderCommands())
                if (row.provider() == *provider)
                    head.push_back(std::move(row));
            head.push_back(searchOrGo);
            return followedByGeneral(std::move(head));
        }
    return followedByGeneral({searchOrGo});
}

PaletteCommand CommandPaletteModel::searchOrGoCommand(const std::string& query, bool resuming) const {
    PaletteCommand row;
    row.symbolName = "globe";
    row.style = PaletteCommandStyle::generic();
    // The row carries the text as it is. Whether it is an address or a search is left to the
    // store's navigate call, which perform reaches.
    row.action = PaletteAction::navigate(query);
    if (resuming) {
        row.title = query;
        // The address is added to the searchable text because the field still shows it while the
        // title shows the words searched for.
        row.searchText = query + " " + query_;
    } else {
        row.title = tr("Search or Go to") + " \"" + query + "\"";
        row.detail = commandPaletteOpensNewTab() ? "Open in new tab" : "Open in current tab";
        row.searchText = query;
    }
    return row;
}

// Returns pointers into the store's tab list, so the result must be used up before anything can
// change the tabs.
std::vector<const BrowserTab*> CommandPaletteModel::activeSpaceTabsByRecency() const {
    std::vector<const BrowserTab*> tabs;
    for (const auto& tab : store_.tabs())
        if (tab.spaceID == store_.activeSpaceID())
            tabs.push_back(&tab);
    std::stable_sort(tabs.begin(), tabs.end(), [](const BrowserTab* a, const BrowserTab* b) {
        if (a->lastAccessedAt != b->lastAccessedAt)
            return a->lastAccessedAt > b->lastAccessedAt;
        // Tabs with the same access time fall back to their sidebar order, which keeps the rows
        // from trading places between rebuilds.
        return a->sortOrder < b->sortOrder;
    });
    return tabs;
}

std::vector<HistoryVisit> CommandPaletteModel::matchingVisits(const std::string& text) const {
    const auto& answer = history_.answer();
    // An answer for another Space counts as no answer, so visits do not leak from one Space's
    // palette into another's during a switch.
    if (text.empty() || !answer || answer->spaceID != store_.activeSpaceID())
        return {};
    if (answer->text == text)
        return answer->matching;
    std::vector<HistoryVisit> kept;
    if (answer->text.empty())
        return kept;
    const std::string needle = lower(text);
    // While the answer for new text is pending, the last one is narrowed. After an answer for
    // "git", typing "gith" shows those of its visits that contain "gith". This can miss visits
    // until the real answer replaces it, but the list does not go empty between keystrokes.
    for (const auto& visit : answer->matching)
        if (visitContains(visit, needle))
            kept.push_back(visit);
    return kept;
}

std::vector<HistoryVisit> CommandPaletteModel::recentVisits(std::size_t limit) const {
    const auto& answer = history_.answer();
    if (!answer || answer->spaceID != store_.activeSpaceID())
        return {};
    const auto& recent = answer->recent;
    // The limit is cut down to the number of visits present, since an iterator past the end of the
    // list would be undefined.
    return {recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(std::min(limit, recent.size()))};
}

std::vector<PaletteCommand> CommandPaletteModel::tabCommands() const {
    std::vector<PaletteCommand> rows;
    for (const BrowserTab* tab : activeSpaceTabsByRecency())
        rows.push_back(tabCommand(*tab));
    return rows;
}

PaletteCommand CommandPaletteModel::tabCommand(const BrowserTab& tab) const {
    PaletteCommand row;
    row.title = tab.title;
    const std::string space = spaceName(tab.spaceID);
    const bool hasAddress = tab.url && !tab.url->absoluteString().empty();
    // The host tells tabs with an address apart; a tab without one shows its Space's name. An
    // address that has no host gives an empty detail.
    row.detail = hasAddress ? hostDisplayText(tab.url) : space;
    row.symbolName = tab.faviconSymbol;
    row.faviconData = tab.faviconData;
    row.searchText = tab.title + " " + space + " " + (tab.url ? tab.url->absoluteString() : std::string());
    row.sourceLabel = "Tab";
    row.style = PaletteCommandStyle::tab();
    row.action = PaletteAction::switchTab(tab.id);
    return row;
}

std::vector<PaletteCommand> CommandPaletteModel::historyCommands(const std::string& query) const {
    std::vector<PaletteCommand> rows;
    // Without typed text, recent visits come from defaultSuggestions, which dates them against the
    // tabs.
    if (query.empty())
        return rows;
    for (const auto& visit : matchingVisits(query))
        rows.push_back(historyCommand(visit));
    return rows;
}

PaletteCommand CommandPaletteModel::historyCommand(const HistoryVisit& visit) const {
    PaletteCommand row;
    row.detail = hostDisplayText(visit.url());
    // Set from the visit even when the row becomes a tab row below. The row was found by the
    // visit's title or address, and the filter must still find the typed text if the tab's title
    // is different.
    row.searchText = visit.title() + " " + visit.url().absoluteString();
    const auto tab = openTab(visit);
    // A visit that is open in another tab becomes a switch to that tab. The active tab is excluded
    // because switching to it would lead nowhere, so that visit stays a history row that
    // navigates.
    if (tab && tab->id != store_.activeTabID()) {
        row.title = tab->title.empty() ? visit.title() : tab->title;
        row.symbolName = tab->faviconSymbol;
        row.faviconData = tab->faviconData;
        row.sourceLabel = "Tab";
        row.style = PaletteCommandStyle::tab();
        row.action = PaletteAction::switchTab(tab->id);
        return row;
    }
    row.title = visit.title();
    row.symbolName = FaviconService::placeholderSymbol(visit.url());
    row.faviconPageURL = visit.url();
    row.sourceLabel = "History";
    row.style = PaletteCommandStyle::history();
    row.action = PaletteAction::navigate(visit.url().absoluteString());
    return row;
}

std::vector<PaletteCommand> CommandPaletteModel::spaceCommands() const {
    std::vector<PaletteCommand> rows;
    for (const auto& space : store_.spaces()) {
        PaletteCommand row;
        row.title = tr("Switch Space");
        row.detail = space.name;
        row.symbolName = space.symbolName;
        row.searchText = space.name;
        row.sourceLabel = "Space";
        row.action = PaletteAction::switchSpace(space.id);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<PaletteCommand> CommandPaletteModel::baseCommands() const {
    using Kind = PaletteAction::Kind;
    std::vector<PaletteCommand> rows;
    auto add = [&](const std::string& title, const char* symbol, PaletteAction action) {
        PaletteCommand row;
        row.title = title;
        row.symbolName = symbol;
        row.action = std::move(action);
        rows.push_back(std::move(row));
    };
    add(BrowserCommandTitles::newTab(), "plus", PaletteAction::simple(Kind::newTab));
    add(BrowserCommandTitles::closeCurrentTab(), "xmark", PaletteAction::simple(Kind::closeCurrentTab));
    add(BrowserCommandTitles::duplicateTab(), "square.on.square",
        PaletteAction::simple(Kind::duplicateCurrentTab));
    add(BrowserCommandTitles::reloadTab(), "arrow.clockwise", PaletteAction::simple(Kind::reloadTab));
    add(BrowserCommandTitles::toggleSplitView(), "rectangle.split.2x1",
        PaletteAction::simple(Kind::toggleSplitView));
    // A private window gets no command to create a Space.
    if (!store_.isPrivate())
        add(BrowserCommandTitles::createSpace(), "square.grid.2x2", PaletteAction::simple(Kind::createSpace));
    add(BrowserCommandTitles::focusAddressBar(), "text.cursor", PaletteAction::simple(Kind::focusAddressBar));
    if (auto tab = store_.activeTab(); tab && tab->url)
        if (auto host = DeveloperModeConfiguration::displayHost(*tab->url)) {
            const bool on = store_.isDeveloperModeEnabled(*tab->url);
            // The action carries the state to set, not a toggle. If the mode is on, the row says
            // to turn it off and passes false, so running it late does not reverse the meaning.
            add(on ? BrowserCommandTitles::turnOffDeveloperMode()
                   : BrowserCommandTitles::turnOnDeveloperMode(),
                "hammer", PaletteAction::setDeveloperMode(!on));
            // back is the row just added, so this must directly follow the add call.
            rows.back().detail = *host;
        }
    return rows;
}

PaletteCommand CommandPaletteModel::providerCommand(const SearchProvider& provider, bool withDetail) const {
    PaletteCommand row;
    row.title = provider.name();
    row.symbolName = provider.id() == "google" ? "google" : provider.symbolName();
    std::vector<std::string> words{provider.name()};
    words.insert(words.end(), provider.aliases().begin(), provider.aliases().end());
    row.searchText = joined(words);
    row.sourceLabel = "Search";
    row.style = PaletteCommandStyle::providerRow(provider);
    // A provider whose site is open in another tab of this Space offers a switch to that tab;
    // otherwise the row goes to its home page. dedupedCommands therefore sees a tab key in one
    // case and an address key in the other.
    if (auto tab = openTabOnSiteOf(provider)) {
        row.action = PaletteAction::switchTab(tab->id);
    } else {
        if (withDetail)
            row.detail = "Open Site";
        row.action = PaletteAction::navigate(provider.homeURL().absoluteString());
    }
    return row;
}

std::vector<PaletteCommand> CommandPaletteModel::searchProviderCommands() const {
    std::vector<PaletteCommand> rows;
    for (const auto& provider : NavigationService::searchProviders())
        rows.push_back(providerCommand(provider, true));
    return rows;
}

const SearchProvider& CommandPaletteModel::defaultSearchProvider() const {
    return NavigationService::defaultSearchProvider(store_.defaultSearchProviderID());
}

PaletteCommand CommandPaletteModel::defaultSearchCommand() const {
    return providerCommand(defaultSearchProvider(), false);
}

std::vector<PaletteCommand>
CommandPaletteModel::providerSearchSuggestionCommands(const SearchProvider& provider,
                                                      const std::string& query) const {
    std::vector<PaletteCommand> rows;
    if (!store_.boolSetting("Orvane.Settings.ZuvOption.ShowSearchSuggestions", true))
        return rows;
    const std::string needle = lower(trim(query));
    struct Entry {
        Date date;
        std::string text;
        const char* label;
    };
    std::vector<Entry> entries;
    const auto& navigation = store_.navigationService();
    // Past searches are recovered from addresses: a tab or visit counts when its address is a
    // results page of this provider. Visits come from the 40 most recent ones, so an older search
    // does not appear even if it would match.
    for (const auto& tab : store_.tabs())
        if (tab.spaceID == store_.activeSpaceID() && tab.url)
            if (auto text = navigation.searchQuery(*tab.url, provider))
                entries.push_back({tab.lastAccessedAt, *text, "Tab"});
    for (const auto& visit : recentVisits(pastSearchScanLimit))
        if (auto text = navigation.searchQuery(visit.url(), provider))
            entries.push_back({visit.visitedAt(), *text, "History"});
    // Newest first. Entries with equal dates keep their order of insertion, which puts a tab
    // before a visit.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.date > b.date; });
    std::set<std::string> seen;
    for (const auto& entry : entries) {
        const std::string text = trim(entry.text);
        if (text.empty())
            continue;
        const std::string key = lower(text);
        // Searches are compared trimmed and with case folded, and the newest spelling wins: "Rust
        // " from today hides "rust" from yesterday and is shown as "Rust".
        if (!seen.insert(key).second)
            continue;
        if (!needle.empty() && key.find(needle) == std::string::npos)
            continue;
        PaletteCommand row;
        row.title = text;
        row.symbolName = "magnifyingglass";
        row.searchText = provider.name() + " " + text;
        row.sourceLabel = entry.label;
        row.style = PaletteCommandStyle::providerSearch(provider);
        row.action = PaletteAction::search(provider, text);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<PaletteCommand> CommandPaletteModel::defaultSuggestions() const {
    const auto active = store_.activeTab();
    std::optional<std::string> activeKey;
    if (active && active->url)
        activeKey = normalizedURLKey(active->url->absoluteString());
    std::vector<std::pair<Date, PaletteCommand>> dated;
    for (const auto& visit : recentVisits(defaultListVisitLimit)) {
        // The current page is left out, as the user is already there. Keys are compared rather
        // than addresses, so a trailing slash or capitals in the host do not bring it back.
        if (activeKey && normalizedURLKey(visit.url().absoluteString()) == *activeKey)
            continue;
        const auto tab = openTab(visit);
        // openTab can also match by title and host, so this catches a visit that belongs to the
        // active tab although its address is different.
        if (tab && active && tab->id == active->id)
            continue;
        dated.emplace_back(visit.visitedAt(), historyCommand(visit));
    }
    for (const auto& tab : store_.tabs()) {
        if (tab.spaceID != store_.activeSpaceID() || !tab.url || (active && tab.id == active->id))
            continue;
        PaletteCommand row;
        row.title = tab.title;
        if (tab.url->host())
            row.detail = *tab.url->host();
        row.symbolName = tab.faviconSymbol;
        row.faviconData = tab.faviconData;
        row.searchText = tab.title + " " + tab.url->absoluteString();
        row.sourceLabel = "Tab";
        row.style = PaletteCommandStyle::tab();
        row.action = PaletteAction::switchTab(tab.id);
        // An open page may be listed here and again as a visit turned into a tab row. Both carry
        // the same tab ID, and after the sort dedupedCommands keeps the newer one.
        dated.emplace_back(tab.lastAccessedAt, std::move(row));
    }
    std::stable_sort(dated.begin(), dated.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // The default provider stays on top whatever the dates, so the starting highlight rests on it
    // in a plain palette.
    std::vector<PaletteCommand> rows{defaultSearchCommand()};
    for (auto& [date, row] : dated)
        rows.push_back(std::move(row));
    auto engines = searchProviderCommands();
    // Passes over the first provider and adds at most the next two. If one of them is the default
    // provider already on top, it has the same target and dedupedCommands drops it.
    for (std::size_t i = 1; i < engines.size() && i <= 2; ++i)
        rows.push_back(std::move(engines[i]));
    return rows;
}

std::vector<PaletteCommand>
CommandPaletteModel::dedupedCommands(const std::vector<PaletteCommand>& commands) {
    std::set<std::string> seen;
    std::vector<PaletteCommand> kept;
    for (const auto& command : commands) {
        std::string first;
        // A row has two identities, its target and its visible label, and is dropped when either
        // was seen before. A tab row "Docs" with detail "example.com" thus hides a later history
        // row with the same title and host, even if its address is different.
        if (command.action.kind == PaletteAction::Kind::switchTab && command.action.id)
            first = "tab:" + command.action.id->string();
        else if (command.action.kind == PaletteAction::Kind::navigate)
            first = "navigate:" + normalizedURLKey(command.action.text);
        else {
            // Commands, Space rows and provider searches pass unchecked. Space rows all share the
            // title "Switch Space".
            kept.push_back(command);
            continue;
        }
        const std::string second =
            "navlabel:" + lower(command.title) + "|" + lower(command.detail.value_or(""));
        // Both keys are inserted before either result is tested. The keys of a dropped row
        // therefore count against later rows too.
        const bool firstNew = seen.insert(first).second;
        const bool secondNew = seen.insert(second).second;
        if (firstNew && secondNew)
            kept.push_back(command);
    }
    return kept;
}

// --- completion and providers --------------------------------------------------------

std::optional<PaletteAutocompleteSuggestion> CommandPaletteModel::autocompleteSuggestion() const {
    return autocompleteSuggestion(query_, !selectedSearchProvider_ && !isResumingSearchURL());
}

std::optional<PaletteAutocompleteSuggestion>
CommandPaletteModel::autocompleteSuggestion(const std::string& query, bool allowsProviderSuggestions) const {
    const std::string t = trim(query);
    // The completion is shown as a suffix to the typed text, so that text has to be used exactly
    // as it stands. "git " with a blank at the end gets no completion, nor does text with a line
    // break.
    if (!allowsProviderSuggestions || t.empty() || t != query || t.find('\n') != std::string::npos)
        return std::nullopt;
    // Providers are tried before visits and tabs, so a provider wins over a visited page that
    // begins the same way.
    if (auto suggestion = providerAutocompleteSuggestion(t))
        return suggestion;
    return localAutocompleteSuggestion(t);
}

std::optional<PaletteAutocompleteSuggestion>
CommandPaletteModel::providerAutocompleteSuggestion(const std::string& query) const {
    struct Best {
        int score;
        std::size_t providerIndex, candidateIndex;
        std::string text, suffix;
    };
    std::optional<Best> best;
    const CompletionQuery typed(query);
    const auto& providers = NavigationService::searchProviders();
    for (std::size_t p = 0; p < providers.size(); ++p) {
        const auto texts = autocompleteTexts(providers[p]);
        for (std::size_t c = 0; c < texts.size(); ++c) {
            auto suffix = completionSuffix(texts[c], typed);
            if (!suffix)
                continue;
            // A text with a dot, such as a host, ranks before a plain name. With "you" typed,
            // "youtube.com" scores 0 and beats "YouTube" with 1, even if the name belongs to an
            // earlier provider.
            const int score = texts[c].find('.') != std::string::npos ? 0 : 1;
            if (!best ||
                std::tie(score, p, c) < std::tie(best->score, best->providerIndex, best->candidateIndex))
                best = Best{score, p, c, texts[c], *suffix};
        }
    }
    if (!best)
        return std::nullopt;
    const auto& provider = providers[best->providerIndex];
    return PaletteAutocompleteSuggestion{best->text, best->suffix, provider, providerCommand(provider, true)};
}

std::optional<PaletteAutocompleteSuggestion>
CommandPaletteModel::localAutocompleteSuggestion(const std::string& query) const {
    const CompletionQuery typed(query);
    const auto visits = matchingVisits(query);
    // An address typed or pasted in full is where the user means to go, even
    // where a longer address that begins with it was visited too. Only a text
    // with its scheme can be a whole address: other typing pays nothing here.
    if (query.find(':') != std::string::npos) {
        const std::string typedKey = normalizedURLKey(query);
        const auto isTyped = [&](const std::optional<Url>& url) {
            return url && normalizedURLKey(url->absoluteString()) == typedKey;
        };
        if (std::any_of(visits.begin(), visits.end(),
                        [&](const auto& visit) { return isTyped(visit.url()); }))
            return std::nullopt;
        for (const auto& tab : store_.tabs())
            if (tab.spaceID == store_.activeSpaceID() && isTyped(tab.url))
                return std::nullopt;
    }
    // The first match wins. Visits come before tabs, and within one page the host is tried before
    // the full address and the title, so a short typed text completes to the site and not to a
    // deep page.
    for (const auto& visit : visits)
        for (const auto& text : autocompleteTexts(visit.title(), visit.url()))
            if (auto suffix = completionSuffix(text, typed))
                return PaletteAutocompleteSuggestion{text, *suffix, std::nullopt, historyCommand(visit)};
    for (const BrowserTab* tab : activeSpaceTabsByRecency())
        for (const auto& text : autocompleteTexts(tab->title, tab->url))
            if (auto suffix = completionSuffix(text, typed))
                return PaletteAutocompleteSuggestion{text, *suffix, std::nullopt, tabCommand(*tab)};
    return std::nullopt;
}

std::vector<std::string> CommandPaletteModel::autocompleteTexts(const SearchProvider& provider) {
    std::vector<std::string> texts;
    if (auto host = normalizedHostDisplayText(provider.homeURL().host()))
        texts.push_back(*host);
    for (const auto& alias : provider.aliases()) {
        // Aliases with a dot are treated as hosts and go in beside the home page's host, stripped
        // the same way. The plain ones follow after the name.
        if (alias.find('.') == std::string::npos)
            continue;
        std::string text = lower(trim(alias));
        if (!text.empty())
            texts.push_back(stripHostPrefixes(std::move(text)));
    }
    texts.push_back(provider.name());
    // Plain aliases of one or two characters are left out, so a very short alias is not offered as
    // a completion. They still count in the row's searchText.
    for (const auto& alias : provider.aliases())
        if (alias.find('.') == std::string::npos && UnicodeText::characterCount(alias) > 2)
            texts.push_back(alias);
    return uniqueAutocompleteTexts(texts);
}

std::vector<std::string> CommandPaletteModel::autocompleteTexts(const std::string& title,
                                                                const std::optional<Url>& url) {
    std::vector<std::string> texts;
    if (url) {
        if (auto host = normalizedHostDisplayText(url->host()))
            texts.push_back(*host);
        texts.push_back(url->absoluteString());
    }
    texts.push_back(title);
    return uniqueAutocompleteTexts(texts);
}

std::vector<std::string> CommandPaletteModel::uniqueAutocompleteTexts(const std::vector<std::string>& texts) {
    std::set<std::string> seen;
    std::vector<std::string> kept;
    // Keeps the first spelling and the given order, since the callers rank by position.
    for (const auto& text : texts)
        if (seen.insert(lower(text)).second)
            kept.push_back(text);
    return kept;
}

std::optional<std::string>
CommandPaletteModel::normalizedHostDisplayText(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    std::string host = lower(trim(*text));
    if (host.empty())
        return std::nullopt;
    return stripHostPrefixes(std::move(host));
}

std::optional<SearchProvider> CommandPaletteModel::providerMatchingHostText(const std::string& text) {
    const auto wanted = normalizedHostDisplayText(text);
    if (!wanted)
        return std::nullopt;
    for (const auto& provider : NavigationService::searchProviders()) {
        std::vector<std::string> hosts;
        if (provider.homeURL().host())
            hosts.push_back(*provider.homeURL().host());
        if (provider.baseURL().host())
            hosts.push_back(*provider.baseURL().host());
        for (const auto& alias : provider.aliases())
            if (alias.find('.') != std::string::npos)
                hosts.push_back(alias);
        // Whole hosts are compared, not endings, so "maps.example.com" does not match a provider
        // at "example.com". wanted holds a value here, so a blank alias, which normalizes to none,
        // cannot match.
        for (const auto& host : hosts)
            if (normalizedHostDisplayText(host) == wanted)
                return provider;
    }
    return std::nullopt;
}

std::optional<SearchProvider> CommandPaletteModel::provider(const std::optional<Url>& url) {
    if (!url || !url->host())
        return std::nullopt;
    return providerMatchingHostText(*url->host());
}

std::optional<SearchProvider> CommandPaletteModel::providerForURLText(const std::string& text) {
    auto url = Url::parse(text);
    // Text without a scheme has no host to read, so it is parsed once more as an https address;
    // "example.com/a" then gives "example.com".
    if (!url || !url->host())
        url = Url::parse("https://" + text);
    if (!url || !url->host())
        return std::nullopt;
    return provider(url);
}

std::optional<SearchProvider> CommandPaletteModel::searchProvider(const PaletteCommand& command) const {
    // The sources go from the most direct to the least: the row's own provider, a title that names
    // one, a detail that is a provider's host, and last the target of the action.
    if (command.provider())
        return command.provider();
    if (const auto* named = store_.navigationService().searchProviderMatching(command.title))
        return *named;
    if (command.detail)
        if (auto byHost = providerMatchingHostText(*command.detail))
            return byHost;
    switch (command.action.kind) {
    case PaletteAction::Kind::switchTab:
        // The row holds just the tab's ID. If the tab has been closed since the row was built,
        // there is no provider.
        for (const auto& tab : store_.tabs())
            if (tab.id == command.action.id)
                return provider(tab.url);
        return std::nullopt;
    case PaletteAction::Kind::navigate:
        return providerForURLText(command.action.text);
    case PaletteAction::Kind::searchProvider:
        return command.action.provider;
    default:
        return std::nullopt;
    }
}

std::optional<SearchProvider> CommandPaletteModel::selectedCommandSearchProvider() const {
    return selectedCommandSearchProvider(visibleCommands());
}

std::optional<SearchProvider>
CommandPaletteModel::selectedCommandSearchProvider(const std::vector<PaletteCommand>& rows) const {
    // Covers both the state without a highlight, -1, and an index left over from a longer list.
    if (selectedCommandIndex_ < 0 || selectedCommandIndex_ >= static_cast<int>(rows.size()))
        return std::nullopt;
    return searchProvider(rows[static_cast<std::size_t>(selectedCommandIndex_)]);
}

std::optional<SearchProvider> CommandPaletteModel::headerSearchProvider() const {
    // Builds the completion and the rows afresh; a caller that already has them passes them to the
    // overload.
    return headerSearchProvider(autocompleteSuggestion(), visibleCommands());
}

std::optional<SearchProvider>
CommandPaletteModel::headerSearchProvider(const std::optional<PaletteAutocompleteSuggestion>& suggestion,
                                          const std::vector<PaletteCommand>& rows) const {
    if (selectedSearchProvider_ || isResumingSearchURL())
        return std::nullopt;
    // A completion decides the matter even when it has no provider. For a completed page this
    // returns none, and the highlighted row is not asked.
    if (suggestion)
        return suggestion->provider;
    if (auto selected = selectedCommandSearchProvider(rows))
        return selected;
    if (const auto* named = store_.navigationService().searchProviderMatching(commandQueryText()))
        return *named;
    return std::nullopt;
}

std::optional<SearchProvider>
CommandPaletteModel::headerIconSearchProvider(const std::optional<SearchProvider>& header) const {
    if (header)
        return header;
    // In the address editor the icon falls back to the provider whose site the current tab shows.
    // The header itself stays without a provider in that case.
    if (isAddressEditingPalette())
        if (auto tab = store_.activeTab(); tab && tab->url && tab->url->host())
            return providerMatchingHostText(*tab->url->host());
    return std::nullopt;
}

std::optional<Bytes>
CommandPaletteModel::headerFaviconData(const std::optional<SearchProvider>& header) const {
    // The page's own icon is shown just while no provider claims the header.
    if (!isAddressEditingPalette() || header)
        return std::nullopt;
    if (auto tab = store_.activeTab())
        return tab->faviconData;
    return std::nullopt;
}

bool CommandPaletteModel::usesCircularHeaderFavicon(const std::optional<SearchProvider>& header) const {
    return isAddressEditingPalette() && !isSidebarAddressPalette() && !header;
}

// --- choosing ---------------------------------------------------------------------------

void CommandPaletteModel::moveSelection(int delta) {
    const auto rows = visibleCommands();
    const int n = static_cast<int>(rows.size());
    if (n == 0)
        return;
    // From no highlight, Down reaches the first row and Up the last.
    const int from = selectedCommandIndex_ < 0 ? (delta > 0 ? -1 : n) : selectedCommandIndex_;
    // Adding n before the second remainder is needed because % keeps the sign in C++. With six
    // rows, Up from 0 gives -1, then 5; Down from 5 gives 6, then 0. From no highlight, Down
    // starts at -1 and reaches 0, and Up starts at 6 and reaches 5.
    selectedCommandIndex_ = ((from + delta) % n + n) % n;
    // Remembers the row and not just its index, so that keepSelectedRow can find it when history
    // or tabs change the list.
    selectedRowKey_ = rowKey(rows[static_cast<std::size_t>(selectedCommandIndex_)]);
}

void CommandPaletteModel::performSelectedCommand() {
    // Return on an untouched address opens that address again, although the list below shows
    // suggestions.
    if (selectedCommandIndex_ < 0 && opensCurrentAddress()) {
        PaletteCommand open;
        open.title = query_;
        open.action = PaletteAction::navigate(query_);
        run(open);
        return;
    }
    const auto rows = visibleCommands();
    if (selectedCommandIndex_ >= 0 && selectedCommandIndex_ < static_cast<int>(rows.size())) {
        run(rows[static_cast<std::size_t>(selectedCommandIndex_)]);
        return;
    }
    const std::string text = trim(commandQueryText());
    // Reached when no row is highlighted or the index lies outside the list. A chosen provider
    // with text then searches for that text; without both, the first row is run if there is one.
    if (selectedSearchProvider_ && !text.empty()) {
        PaletteCommand search;
        search.title = tr("Search ") + selectedSearchProvider_->name();
        search.symbolName = selectedSearchProvider_->symbolName();
        search.action = PaletteAction::search(*selectedSearchProvider_, text);
        run(search);
        return;
    }
    if (!rows.empty())
        run(rows.front());
}

void CommandPaletteModel::activateSearchProviderFromQuery() {
    if (selectedSearchProvider_) {
        ++fieldFocusRequest_;
        return;
    }
    if (auto suggestion = autocompleteSuggestion()) {
        if (suggestion->provider) {
            // Cleared directly and not through setQuery, which would start a history search of its
            // own. setSelectedSearchProvider resets the highlight and searches once for the final
            // state.
            query_.clear();
            setSelectedSearchProvider(suggestion->provider);
        } else {
            // A completion from a visit or tab has no provider to activate, so its text is filled
            // into the field instead.
            setQuery(suggestion->text);
        }
        ++fieldFocusRequest_;
        return;
    }
    std::optional<SearchProvider> provider;
    // The text as a whole is tried as a provider's name first; the highlighted row is asked if
    // that fails.
    if (const auto* named = store_.navigationService().searchProviderMatching(commandQueryText()))
        provider = *named;
    else
        provider = selectedCommandSearchProvider();
    if (provider) {
        query_.clear();
        setSelectedSearchProvider(provider);
    }
    ++fieldFocusRequest_;
}

void CommandPaletteModel::run(const PaletteCommand& command) {
    // Must come before the dismissal, which clears the flag; in the other order every choice would
    // open in the current tab.
    const bool opensNewTab = consumeCommandPaletteNewTabIntent();
    dismissCommandPalette();
    // Copied because the row belongs to a list that is gone by the time the scheduled call runs.
    PaletteAction action = command.action;
    // The palette is gone before the action changes tabs or Spaces.
    store_.scheduler().schedule(Seconds(0), [this, alive = lifetime_.observer(), action, opensNewTab] {
        if (alive.isAlive())
            perform(action, opensNewTab);
    });
}

void CommandPaletteModel::perform(const PaletteAction& action, bool opensNewTab) {
    BrowserStore& store = store_;
    using Kind = PaletteAction::Kind;
    switch (action.kind) {
    case Kind::setDeveloperMode:
        if (auto tab = store.activeTab(); tab && tab->url)
            store.setDeveloperMode(action.flag, *tab->url);
        break;
    case Kind::navigate:
        // opensNewTab matters for addresses and searches alone; the other actions ignore it.
        if (opensNewTab)
            store.navigateNewTab(std::string_view(action.text));
        else
            store.navigateActiveTab(std::string_view(action.text));
        break;
    case Kind::searchProvider:
        if (!action.provider)
            break;
        // A provider that cannot build an address for the text leaves the tab as it is.
        if (auto url = action.provider->searchURL(action.text)) {
            if (opensNewTab)
                store.navigateNewTab(*url);
            else
                store.navigateActiveTab(*url);
        }
        break;
    case Kind::switchTab:
        if (action.id)
            store.switchTab(*action.id);
        break;
    case Kind::switchSpace:
        if (action.id)
            store.switchSpace(*action.id);
        break;
    case Kind::newTab:
        // Opens the palette again for a new tab; the tab itself comes when a row is chosen there.
        // This works because run has already closed the palette.
        openNewTabCommandPalette();
        break;
    case Kind::closeCurrentTab:
        store.closeCurrentTab();
        break;
    case Kind::duplicateCurrentTab:
        store.duplicateCurrentTab();
        break;
    case Kind::reloadTab:
        store.reloadActiveTab();
        break;
    case Kind::toggleSplitView:
        store.toggleSplitView();
        break;
    case Kind::createSpace:
        spaceSetup_.beginSpaceCreation();
        break;
    case Kind::focusAddressBar:
        focusAddressBar();
        break;
    case Kind::copyURL:
        store.copyActiveTabURL(CopyFormat::plain);
        break;
    case Kind::copyURLAsMarkdown:
        store.copyActiveTabURL(CopyFormat::markdown);
        break;
    case Kind::togglePinTab:
        store.togglePinForActiveTab();
        break;
    }
}

// --- lookups --------------------------------------------------------------------------------

std::string CommandPaletteModel::normalizedURLKey(std::string_view text) {
    std::string key(text);
    // Only the scheme and host are case-insensitive; the path and query
    // of two different pages may differ in case alone.
    std::size_t hostStart = 0;
    if (auto scheme = key.find("://"); scheme != std::string::npos) {
        for (std::size_t i = 0; i < scheme; ++i)
            key[i] = static_cast<char>(g_ascii_tolower(static_cast<unsigned char>(key[i])));
        hostStart = scheme + 3;
    } else if (auto colon = key.find(':'); colon != std::string::npos && key.find('/') > colon) {
        // "about:blank": a scheme without an authority.
        for (std::size_t i = 0; i < colon; ++i)
            key[i] = static_cast<char>(g_ascii_tolower(static_cast<unsigned char>(key[i])));
        hostStart = std::string::npos;
    }
    if (hostStart != std::string::npos) {
        std::size_t hostEnd = key.find_first_of("/?#", hostStart);
        if (hostEnd == std::string::npos)
            hostEnd = key.size();
        // The search runs backwards from the end of the host, so an @ in the path or query is not
        // taken for the end of a user name.
        const std::size_t at = key.rfind('@', hostEnd);
        if (at != std::string::npos && at >= hostStart)
            hostStart = at + 1;
        key.replace(hostStart, hostEnd - hostStart,
                    lower(std::string_view(key).substr(hostStart, hostEnd - hostStart)));
    }
    if (key.ends_with('/'))
        key.pop_back();
    return key;
}

std::optional<BrowserTab> CommandPaletteModel::openTab(const Url& url) const {
    const std::string key = normalizedURLKey(url.absoluteString());
    for (const auto& tab : store_.tabs())
        if (tab.spaceID == store_.activeSpaceID() && tab.url &&
            normalizedURLKey(tab.url->absoluteString()) == key)
            return tab;
    return std::nullopt;
}

std::optional<BrowserTab> CommandPaletteModel::openTab(const HistoryVisit& visit) const {
    if (auto tab = openTab(visit.url()))
        return tab;
    const std::string title = lower(visit.title());
    const auto host = lowercasedHost(visit.url());
    // The second attempt matches title and host, for a page whose address has changed since the
    // visit. An empty title is refused, as it would match any untitled tab on that host.
    if (title.empty() || !host)
        return std::nullopt;
    for (const auto& tab : store_.tabs())
        if (tab.spaceID == store_.activeSpaceID() && tab.url && lower(tab.title) == title &&
            lowercasedHost(*tab.url) == host)
            return tab;
    return std::nullopt;
}

std::optional<std::string> CommandPaletteModel::normalizedHost(const std::optional<Url>& url) {
    if (!url || !url->host())
        return std::nullopt;
    std::string host = lower(*url->host());
    if (host.starts_with("www."))
        host.erase(0, 4);
    return host;
}

std::optional<BrowserTab> CommandPaletteModel::openTabOnSiteOf(const SearchProvider& provider) const {
    const auto host = normalizedHost(provider.homeURL());
    if (!host)
        return std::nullopt;
    std::optional<BrowserTab> best;
    for (const auto& tab : store_.tabs()) {
        // The active tab is skipped because the result is used to switch tabs. A tab without a
        // host compares unequal to host and is skipped as well.
        if (tab.spaceID != store_.activeSpaceID() || tab.id == store_.activeTabID() ||
            normalizedHost(tab.url) != host)
            continue;
        // The tab used last wins; with equal times the earlier one in the list stays.
        if (!best || tab.lastAccessedAt > best->lastAccessedAt)
            best = tab;
    }
    return best;
}

std::string CommandPaletteModel::spaceName(const Uuid& id) const {
    for (const auto& space : store_.spaces())
        if (space.id == id)
            return space.name;
    return tr("Unknown Space");
}

// --- layout -------------------------------------------------------------------------------------

bool CommandPaletteModel::isSidebarAddressPalette() const {
    return commandPaletteWasOpenedFromSidebarAddress();
}

bool CommandPaletteModel::isAddressEditingPalette() const {
    return commandPalettePrefersCurrentTabNavigation();
}

double CommandPaletteModel::paletteWidth(double areaWidth) const {
    if (isSidebarAddressPalette())
        return std::clamp(areaWidth - 10, 0.0, 440.0);
    // Two thirds of the area up to 750, so an area of 900 gives 600 and the limit is reached at
    // 1,125.
    return std::min(750.0, areaWidth / 1.5);
}

std::pair<double, double> CommandPaletteModel::palettePosition(double areaWidth, double areaHeight,
                                                               double cardWidth) const {
    if (isSidebarAddressPalette())
        return {cardWidth / 2 + 5, anchoredPaletteHeight() / 2 + 44};
    return {areaWidth / 2, areaHeight / 2};
}

double CommandPaletteModel::resultsHeight(int rows) {
    // Rows of 46 with gaps of 7 between them and 22 of padding: three rows give 138 + 14 + 22 =
    // 174. The max keeps an empty list from counting a negative gap, so it gives 22.
    return 46.0 * rows + 7.0 * std::max(0, rows - 1) + 22;
}

double CommandPaletteModel::resultsAreaHeight(int visibleRows) const {
    if (isSidebarAddressPalette())
        return std::max(0.0, anchoredPaletteHeight() - paletteHeaderHeight() - 1);
    return resultsHeight(visibleRows);
}

// --- commands -------------------------------------------------------------------------------------

std::string PaletteCommand::accessibilityLabel() const {
    std::vector<std::string> parts;
    for (const auto* part : {&title, detail ? &*detail : nullptr, sourceLabel ? &*sourceLabel : nullptr})
        if (part)
            if (auto trimmed = trim(*part); !trimmed.empty())
                parts.push_back(std::move(trimmed));
    std::string out;
    for (const auto& part : parts)
        out += (out.empty() ? "" : ", ") + part;
    return out;
}

std::string commandPaletteAccessibilitySlug(std::string_view title) {
    return sidebarAccessibilitySlug(title);
}

PaletteColor paletteColor(const SearchProvider& provider) {
    // Built once, on the first call, and searched by exact ID; an ID that is not listed gets the
    // colour returned at the end.
    static const std::vector<std::pair<std::string, PaletteColor>> table{
        {"google", {0.26, 0.52, 0.96}},    {"youtube", {0.94, 0.05, 0.05}},
        {"amazon", {0.92, 0.52, 0.06}},    {"duckduckgo", {0.32, 0.28, 0.86}},
        {"bing", {0.07, 0.48, 0.60}},      {"brave", {0.90, 0.26, 0.08}},
        {"startpage", {0.10, 0.36, 0.92}}, {"qwant", {0.28, 0.42, 0.94}},
        {"mojeek", {0.08, 0.58, 0.30}},    {"swisscows", {0.76, 0.18, 0.38}},
        {"ecosia", {0.10, 0.55, 0.30}},    {"perplexity", {0.12, 0.62, 0.65}},
        {"kagi", {0.95, 0.45, 0.22}},      {"yahoo", {0.38, 0.18, 0.86}},
        {"yandex", {0.92, 0.14, 0.12}},    {"github", {0.36, 0.36, 0.40}},
        {"reddit", {1.00, 0.33, 0.13}},    {"x", {0.12, 0.12, 0.14}},
        {"spotify", {0.12, 0.72, 0.32}},   {"chatgpt", {0.08, 0.58, 0.45}},
        {"claude", {0.72, 0.36, 0.20}},    {"gemini", {0.34, 0.43, 0.93}},
        {"wikipedia", {0.25, 0.25, 0.27}},
    };
    for (const auto& [id, color] : table)
        if (id == provider.id())
            return color;
    return {0.46, 0.30, 0.18};
}

} // namespace orvane
