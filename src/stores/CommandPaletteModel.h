#pragma once

#include "models/HistoryVisit.h"
#include "models/Uuid.h"
#include "platform/LifetimeToken.h"
#include "stores/PaletteCommand.h"
#include "stores/PaletteHistorySearch.h"
#include "stores/Published.h"

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class BrowserStore;
class OnboardingModel;
class SpaceSetupModel;
struct BrowserTab;

// The command palette of one window without its toolkit: whether it shows and
// how it was opened (empty, for a new tab, as the address editor), the typed
// text, the provider chip and the highlighted row, the rows offered for them,
// the inline completion, and running the chosen row through the store's
// operations. Everything is recomputed on every read from the store and the
// history last read for the text; history is read on a worker whenever the
// text changes, and its rows join the list when they arrive.
class CommandPaletteModel {
public:
    CommandPaletteModel(BrowserStore& store, SpaceSetupModel& spaceSetup, OnboardingModel& onboarding);
    ~CommandPaletteModel();
    CommandPaletteModel(const CommandPaletteModel&) = delete;
    CommandPaletteModel& operator=(const CommandPaletteModel&) = delete;

    // --- presentation ---------------------------------------------------------
    Published<bool, CommandPaletteModel> isCommandPalettePresented;
    Published<std::string, CommandPaletteModel> commandPaletteInitialText;
    // Search terms taken from the current results page.
    Published<std::string, CommandPaletteModel> commandPaletteResumeQuery;
    // Renewed on every opening.
    Published<Uuid, CommandPaletteModel> commandPaletteSessionID;
    // The palette edits the current tab's address and navigates in place.
    Published<bool, CommandPaletteModel> commandPalettePrefersCurrentTabNavigation;
    Published<bool, CommandPaletteModel> commandPaletteWasOpenedFromSidebarAddress;
    Published<bool, CommandPaletteModel> commandPaletteOpensNewTab;
    // Renewed to ask the address field for focus.
    Published<Uuid, CommandPaletteModel> addressFocusRequestID;

    bool isNewTabPaletteActive() const;
    void openCommandPalette();
    void openNewTabCommandPalette();
    // Toggles the palette as the active tab's address editor.
    void focusAddressBar();
    void focusSidebarAddressBar();
    void presentCommandPalette();
    void dismissCommandPalette();
    bool consumeCommandPaletteNewTabIntent();

    // --- view state ---------------------------------------------------------
    // A fresh opening: the store's initial text, no chip, the first row.
    void reset();
    const std::string& query() const { return query_; }
    void setQuery(std::string query);
    const std::optional<SearchProvider>& selectedSearchProvider() const { return selectedSearchProvider_; }
    void setSelectedSearchProvider(std::optional<SearchProvider> provider);
    int selectedCommandIndex() const { return selectedCommandIndex_; }
    bool isProviderChipDeletable() const { return selectedSearchProvider_ && query_.empty(); }
    void deleteSelectedSearchProvider() { setSelectedSearchProvider(std::nullopt); }
    // The history rows for the current text have arrived (nothing is pending).
    bool isHistoryAnswered() const { return history_.isAnswered(); }
    // After history for the current text arrived (a row the user moved to
    // stays highlighted), or the window switched Spaces while the palette is
    // open: the rows and the inline completion may have changed.
    sigc::signal<void()>& signalRowsChanged() { return rowsChanged_; }

    // --- derived texts --------------------------------------------------------
    bool shouldSelectCurrentURL() const;
    // The field holds the address it was opened with, untouched: Return opens
    // that address (the page stays), and no row is highlighted until the user
    // moves to one.
    bool opensCurrentAddress() const;
    bool isResumingSearchURL() const;
    std::string commandQueryText() const;
    std::string leadingSymbolName() const { return isResumingSearchURL() ? "globe" : "magnifyingglass"; }
    std::string placeholderText() const {
        return selectedSearchProvider_ ? "Search..." : "Search or Enter URL...";
    }

    // --- rows -----------------------------------------------------------------
    std::vector<PaletteCommand> visibleCommands() const;
    std::vector<PaletteCommand> filteredCommands() const;
    std::vector<PaletteCommand> commandCandidates(const std::string& query, bool isResumingSearchURL) const;
    std::vector<PaletteCommand> defaultSuggestions() const;
    std::vector<PaletteCommand> tabCommands() const;
    std::vector<PaletteCommand> historyCommands(const std::string& query) const;
    std::vector<PaletteCommand> spaceCommands() const;
    std::vector<PaletteCommand> baseCommands() const;
    std::vector<PaletteCommand> searchProviderCommands() const;
    PaletteCommand defaultSearchCommand() const;
    std::vector<PaletteCommand> providerSearchSuggestionCommands(const SearchProvider& provider,
                                                                 const std::string& query) const;
    PaletteCommand tabCommand(const BrowserTab& tab) const;
    PaletteCommand historyCommand(const HistoryVisit& visit) const;
    static std::vector<PaletteCommand> dedupedCommands(const std::vector<PaletteCommand>& commands);

    // --- completion and providers -----------------------------------------------
    std::optional<PaletteAutocompleteSuggestion> autocompleteSuggestion() const;
    std::optional<PaletteAutocompleteSuggestion> autocompleteSuggestion(const std::string& query,
                                                                        bool allowsProviderSuggestions) const;
    std::optional<PaletteAutocompleteSuggestion>
    providerAutocompleteSuggestion(const std::string& query) const;
    std::optional<PaletteAutocompleteSuggestion> localAutocompleteSuggestion(const std::string& query) const;
    static std::vector<std::string> autocompleteTexts(const SearchProvider& provider);
    static std::vector<std::string> autocompleteTexts(const std::string& title,
                                                      const std::optional<Url>& url);
    static std::vector<std::string> uniqueAutocompleteTexts(const std::vector<std::string>& texts);
    static std::optional<std::string> normalizedHostDisplayText(const std::optional<std::string>& text);
    static std::optional<SearchProvider> provider(const std::optional<Url>& url);
    static std::optional<SearchProvider> providerMatchingHostText(const std::string& text);
    static std::optional<SearchProvider> providerForURLText(const std::string& text);
    std::optional<SearchProvider> searchProvider(const PaletteCommand& command) const;
    std::optional<SearchProvider> selectedCommandSearchProvider() const;
    std::optional<SearchProvider>
    selectedCommandSearchProvider(const std::vector<PaletteCommand>& rows) const;
    std::optional<SearchProvider> headerSearchProvider() const;
    // The same from the completion and the visible rows the caller has read
    // already: a rebuild reads them once.
    std::optional<SearchProvider>
    headerSearchProvider(const std::optional<PaletteAutocompleteSuggestion>& suggestion,
                         const std::vector<PaletteCommand>& rows) const;
    // The header icon's inputs, from the header's provider.
    std::optional<SearchProvider> headerIconSearchProvider(const std::optional<SearchProvider>& header) const;
    std::optional<Bytes> headerFaviconData(const std::optional<SearchProvider>& header) const;
    bool usesCircularHeaderFavicon(const std::optional<SearchProvider>& header) const;
    // The engine a plain search uses: the store's own choice, so what the
    // palette shows is what navigation sends the text to.
    const SearchProvider& defaultSearchProvider() const;

    // --- choosing -------------------------------------------------------------------
    void moveSelection(int delta);
    void performSelectedCommand();
    void activateSearchProviderFromQuery();
    // Closes the palette now, performs the command one main-loop turn later.
    void run(const PaletteCommand& command);
    void perform(const PaletteAction& action, bool opensNewTab);
    // Renewed whenever the field should take focus again.
    int fieldFocusRequest() const { return fieldFocusRequest_; }

    // --- lookups ----------------------------------------------------------------------
    std::optional<BrowserTab> openTab(const Url& url) const;
    std::optional<BrowserTab> openTab(const HistoryVisit& visit) const;
    std::optional<BrowserTab> openTabOnSiteOf(const SearchProvider& provider) const;
    static std::optional<std::string> normalizedHost(const std::optional<Url>& url);
    // Scheme and host lower-cased, path and query as they are, one trailing "/" removed.
    static std::string normalizedURLKey(std::string_view text);
    std::string spaceName(const Uuid& id) const;

    // --- layout, in points ------------------------------------------------------------
    bool isSidebarAddressPalette() const;
    bool isAddressEditingPalette() const;
    double paletteWidth(double areaWidth) const;
    // The card's centre.
    std::pair<double, double> palettePosition(double areaWidth, double areaHeight, double cardWidth) const;
    double anchoredPaletteHeight() const { return isSidebarAddressPalette() ? 333 : 404; }
    double paletteHeaderHeight() const { return isSidebarAddressPalette() ? 62 : 70; }
    double paletteHeaderVerticalPadding() const { return isSidebarAddressPalette() ? 16 : 20; }
    static double resultsHeight(int rows);
    double resultsAreaHeight(int visibleRows) const;

private:
    // The palette opened empty, or as the active tab's address editor.
    void openEmptyCommandPalette(bool opensNewTab);
    void toggleAddressEditor(bool fromSidebar);
    // No row (-1) while the field opens the current address, else the first.
    int initialSelection() const;
    PaletteCommand searchOrGoCommand(const std::string& query, bool resuming) const;
    PaletteCommand providerCommand(const SearchProvider& provider, bool withDetail) const;
    // Into the store's own list, read while the list stays as it is.
    std::vector<const BrowserTab*> activeSpaceTabsByRecency() const;
    // Of the history last read: the visits matching text (those of an older
    // text that match this one too, until this text's arrive), and the
    // active Space's newest visits.
    std::vector<HistoryVisit> matchingVisits(const std::string& text) const;
    std::vector<HistoryVisit> recentVisits(std::size_t limit) const;
    void searchHistory();
    void historyAnswered();
    // The palette stays open over the Space switched to and offers its tabs
    // and history, never those of the Space it was opened in.
    void activeSpaceChanged();
    // The address editor belongs to the tab it was opened over: another tab
    // shown puts it away, so Return never loads that address over the new one.
    void activeTabChanged();
    // A tab that opens or closes, or another tab shown, while the palette is
    // open: its rows follow on the next turn, the highlighted row kept.
    void followTabs();
    void keepSelectedRow();
    static std::string rowKey(const PaletteCommand& command);

    BrowserStore& store_;
    OnboardingModel& onboarding_;
    SpaceSetupModel& spaceSetup_;
    std::string query_;
    std::optional<SearchProvider> selectedSearchProvider_;
    int selectedCommandIndex_ = 0;
    // The row the user moved the highlight to, kept when history arrives.
    std::optional<std::string> selectedRowKey_;
    int fieldFocusRequest_ = 0;
    PaletteHistorySearch history_;
    sigc::signal<void()> rowsChanged_;
    sigc::connection externalURLConnection_, spaceSetupConnection_, activeSpaceConnection_,
        activeTabConnection_, tabsConnection_;
    bool followsTabs_ = false;
    LifetimeToken lifetime_;
};

} // namespace orvane
