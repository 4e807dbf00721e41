// Page state from the web engine into the tab list, and the navigation
// commands of the window: typed text and URLs, back, forward, reload, stop,
// the hovered link and history visits.

#include "stores/BrowserStore.h"

#include "models/BrowserDefaults.h"
#include "models/HistoryVisit.h"
#include "models/TabAddressRules.h"
#include "models/TypedText.h"
#include "platform/UnicodeText.h"
#include "repositories/HistoryRepository.h"
#include "services/pages/FaviconService.h"
#include "services/pages/NavigationService.h"

#include <algorithm>
#include <glib.h>

namespace orvane {
namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return g_ascii_tolower(c); });
    return text;
}

// The engine may have added a final slash: the server is what counts.
bool isHTTPSOfSameServer(const Url& url, const Url& plain) {
    return url.scheme() == "https" && url.host() && plain.host() &&
           TypedText::lowercased(*url.host()) == TypedText::lowercased(*plain.host()) &&
           url.port().value_or(443) == plain.port().value_or(443);
}

std::optional<std::string> usableTitle(const std::optional<std::string>& title) {
    if (title && !UnicodeText::isBlank(*title))
        return title;
    return std::nullopt;
}

} // namespace

std::string BrowserStore::placeholderSymbol(const std::optional<Url>& url) {
    return FaviconService::placeholderSymbol(url);
}

bool BrowserStore::isInternalBlankPlaceholderURL(const std::optional<Url>& url) {
    return url && url->absoluteString() == "about:blank";
}

std::string BrowserStore::title(const std::optional<Url>& url) {
    if (!url)
        return BrowserDefaults::newTabTitle();
    if (auto host = url->host(); host && !host->empty())
        return *host;
    return url->absoluteString();
}

bool BrowserStore::differentHosts(const Url& a, const Url& b) {
    auto hostA = a.host();
    auto hostB = b.host();
    if (!hostA && !hostB)
        return false;
    if (!hostA || !hostB)
        return true;
    return lowercased(*hostA) != lowercased(*hostB);
}

void BrowserStore::updateNavigationState() {
    navigationChanged_.emit();
}

void BrowserStore::updateTabFromWebView(const Uuid& tabID, const std::optional<std::string>& reportedTitle,
                                        const std::optional<Url>& url) {
    auto found = tabIndex(tabID);
    if (!found)
        return;
    const std::size_t index = *found;
    // One report is one change of the tab, or none when it repeats what the
    // tab already shows: views redraw once per report, not once per field.
    // Only the fields a report sets are copied and compared; a tab's icon
    // (while it stays on its site) and snapshot bytes stay where they are.
    const BrowserTab& current = tabs()[index];
    std::string shownTitle = current.title;
    std::optional<Url> shownURL = url;
    if (isInternalBlankPlaceholderURL(url)) {
        shownTitle = BrowserDefaults::newTabTitle();
        shownURL = std::nullopt;
    } else if (auto usable = usableTitle(reportedTitle)) {
        shownTitle = *usable;
    } else if (url) {
        shownTitle = title(url);
    }
    std::string symbol = placeholderSymbol(shownURL);
    // An icon belongs to its site: a page of another site (or none) that
    // declares no icon of its own must not show the one of the site left.
    const bool dropsIcon =
        current.faviconData && current.url && (!shownURL || differentHosts(*current.url, *shownURL));
    const bool changed = shownTitle != current.title || shownURL != current.url ||
                         symbol != current.faviconSymbol || dropsIcon;
    if (changed)
        updateTab(index, [&](BrowserTab& t) {
            t.title = std::move(shownTitle);
            t.url = std::move(shownURL);
            t.faviconSymbol = std::move(symbol);
            if (dropsIcon)
                t.faviconData = std::nullopt;
        });
    updateFavoriteSnapshotIfStillOnSavedURL(index);
    retitleHistoryVisit(tabID, reportedTitle, url);
}

void BrowserStore::setURL(const Url& url, const std::string& title, const Uuid& tabID) {
    auto index = tabIndex(tabID);
    if (!index)
        return;
    httpFallbacks_.erase(tabID);
    const Date now = scheduler_->now();
    const std::string symbol = placeholderSymbol(url);
    updateTab(*index, [&](BrowserTab& tab) {
        tab.url = url;
        tab.title = title;
        tab.faviconSymbol = symbol;
        tab.faviconData = std::nullopt;
        tab.lastAccessedAt = now;
    });
    addressOpened_.emit(tabID);
}

void BrowserStore::captureFavoriteSnapshot(std::size_t index) {
    if (index >= tabs().size())
        return;
    updateTab(index, [](BrowserTab& tab) { tab.captureFavoriteSnapshot(); });
}

void BrowserStore::clearFavoriteSnapshot(std::size_t index) {
    if (index >= tabs().size())
        return;
    updateTab(index, [](BrowserTab& tab) { tab.clearFavoriteSnapshot(); });
}

bool BrowserStore::favoriteSnapshotMatchesLiveURL(const BrowserTab& tab) {
    return !tab.favoriteURL || (tab.url && *tab.url == *tab.favoriteURL);
}

void BrowserStore::updateFavoriteSnapshotIfStillOnSavedURL(std::size_t index) {
    if (index >= tabs().size())
        return;
    const BrowserTab& tab = tabs()[index];
    // A pinned tab's saved page follows its title and icon as a favorite's does.
    if (!tab.isFavorite && !(tab.isPinned && tab.favoriteURL))
        return;
    if (!tab.favoriteURL) {
        captureFavoriteSnapshot(index);
        return;
    }
    if (!tab.url || *tab.url != *tab.favoriteURL)
        return;
    if (tab.favoriteTitle == tab.title && tab.favoriteFaviconSymbol == tab.faviconSymbol &&
        (!tab.faviconData || tab.favoriteFaviconData == tab.faviconData))
        return;
    updateTab(index, [](BrowserTab& t) {
        t.favoriteTitle = t.title;
        t.favoriteFaviconSymbol = t.faviconSymbol;
        if (t.faviconData)
            t.favoriteFaviconData = t.faviconData;
    });
}

void BrowserStore::updateFavicon(const Uuid& tabID, const std::optional<Bytes>& data) {
    auto index = tabIndex(tabID);
    if (!index || !data)
        return;
    updateTab(*index, [&](BrowserTab& t) {
        t.faviconData = data;
        if (t.isFavorite && favoriteSnapshotMatchesLiveURL(t))
            t.favoriteFaviconData = data;
    });
}

void BrowserStore::navigateActiveTab(const Url& url) {
    const auto active = activeTab();
    // The user's mail program, dialler or torrent client takes it; the tab
    // and the session stay as they were.
    if (TabAddressRules::belongsToAnotherProgram(url)) {
        webCoordinator_->openInAnotherProgram(url, active ? std::optional(active->id) : std::nullopt);
        return;
    }
    // Refused by the engine: a page shown keeps its address, title and icon,
    // and the refusal is what the tab tells the user.
    if (active && active->url && !active->isWelcomePage() && !TabAddressRules::opensWhenAsked(url)) {
        webCoordinator_->load(url, active->id);
        return;
    }
    if (!active) {
        newTab(url);
        return;
    }
    if ((active->isFavorite || active->isPinned) && active->url && differentHosts(*active->url, url)) {
        newTab(url);
        return;
    }
    setURL(url, title(url), active->id);
    noteUserOpened(active->id, url);
    webCoordinator_->load(url, active->id);
}

void BrowserStore::navigateActiveTab(std::string_view text) {
    NavigationService navigation;
    if (auto url = navigation.destinationURL(text, defaultSearchProviderID())) {
        navigateActiveTab(*url);
        rememberHTTPFallback(navigation.httpFallbackURL(text));
    }
}

void BrowserStore::navigateNewTab(const Url& url) {
    const auto active = activeTab();
    if (TabAddressRules::belongsToAnotherProgram(url) ||
        (active && (!active->url || active->isWelcomePage())))
        navigateActiveTab(url);
    // No tab for an address the engine refuses: the page shown tells why.
    else if (active && !TabAddressRules::opensWhenAsked(url))
        navigateActiveTab(url);
    else
        newTab(url);
}

void BrowserStore::navigateNewTab(std::string_view text) {
    NavigationService navigation;
    if (auto url = navigation.destinationURL(text, defaultSearchProviderID())) {
        navigateNewTab(*url);
        rememberHTTPFallback(navigation.httpFallbackURL(text));
    }
}

// The typed address went to the active tab, which may be a new one.
void BrowserStore::rememberHTTPFallback(const std::optional<Url>& fallback) {
    if (fallback && activeTabID())
        httpFallbacks_.insert_or_assign(*activeTabID(), *fallback);
}

// A host that cannot be found, or no network at all, would fail over http
// just the same.
bool BrowserStore::fallBackToHTTP(const Uuid& tabID, const TabLoadFailure& failure) {
    auto found = httpFallbacks_.find(tabID);
    if (found == httpFallbacks_.end() || !failure.failedURL)
        return false;
    const Url fallback = found->second;
    if (failure.kind != TabLoadFailure::Kind::connectionFailure &&
        failure.kind != TabLoadFailure::Kind::generic)
        return false;
    if (!isHTTPSOfSameServer(*failure.failedURL, fallback))
        return false;
    httpFallbacks_.erase(found);
    // Not from inside the engine's report of the failed load.
    auto alive = lifetime_.observer();
    scheduler_->schedule(Seconds(0), [this, alive, tabID, fallback] {
        auto index = alive.isAlive() ? tabIndex(tabID) : std::nullopt;
        // Unless the tab has gone, or somewhere else, meanwhile.
        if (!index || !tabs()[*index].url || !isHTTPSOfSameServer(*tabs()[*index].url, fallback))
            return;
        setURL(fallback, title(fallback), tabID);
        webCoordinator_->load(fallback, tabID);
    });
    return true;
}

void BrowserStore::openExternalURL(const Url& url) {
    const std::string& scheme = url.scheme();
    if (scheme != "http" && scheme != "https")
        return;
    willOpenExternalURL_.emit();
    // Another program handed the address over and may well be gone already:
    // the tab is stored at once, while its page is still being made.
    newTab(url, {.savesAtOnce = true});
}

void BrowserStore::openHandedOverURL(const Url& url) {
    // The desktop hands over no files (the program claims no file type), so
    // a file here was named on the command line: it opens as one chosen
    // with Ctrl+O.
    if (!url.isFileURL()) {
        openExternalURL(url);
        return;
    }
    willOpenExternalURL_.emit();
    newTab(url, {.savesAtOnce = true});
}

// A link that could not be followed leaves the page it was followed from
// under its error page, and the engine's own Back would pass that page by:
// Back shows it again first.
void BrowserStore::goBack() {
    if (activeTabID() && !backOverFailedPage_.emit(*activeTabID()))
        webCoordinator_->goBack(*activeTabID());
}

void BrowserStore::goForward() {
    if (activeTabID())
        webCoordinator_->goForward(*activeTabID());
}

// The engine's reload of a page that failed goes back to the page shown
// before it, or to nothing when none was: the failed page is asked for again,
// as its Try Again does.
void BrowserStore::reloadActiveTab() {
    if (activeTabID() && !reloadOfFailedPage_.emit(*activeTabID()))
        webCoordinator_->reload(*activeTabID());
}

void BrowserStore::reloadActiveTabFromOrigin() {
    if (activeTabID() && !reloadOfFailedPage_.emit(*activeTabID()))
        webCoordinator_->reloadFromOrigin(*activeTabID());
}

bool BrowserStore::canPrintActiveTab() const {
    auto active = activeTab();
    return active && active->url && !active->isWelcomePage() && webCoordinator_->hasLoadedWebView(active->id);
}

void BrowserStore::recordHistoryVisit(const Uuid& tabID, const std::optional<std::string>& reportedTitle,
                                      const std::optional<Url>& url) {
    auto index = tabIndex(tabID);
    if (!index || !url || isInternalBlankPlaceholderURL(url))
        return;
    const Date now = scheduler_->now();
    updateTab(*index, [&](BrowserTab& t) { t.lastAccessedAt = now; });
    if (!historyRepository_)
        return;
    const auto pageTitle = usableTitle(reportedTitle);
    // History keeps where the page was, never a password written into its address.
    auto visitID =
        historyRepository_->record(HistoryVisit(Uuid::random(), pageTitle.value_or(title(url)),
                                                url->withoutUserInfo(), tabID, tabs()[*index].spaceID, now));
    if (visitID && !pageTitle)
        untitledHistoryVisits_.insert_or_assign(tabID, UntitledHistoryVisit{*visitID, *url});
    else
        untitledHistoryVisits_.erase(tabID);
}

// The engine often reports a page's title only after the load finished; the
// visit recorded then keeps the host until the title comes.
void BrowserStore::retitleHistoryVisit(const Uuid& tabID, const std::optional<std::string>& reportedTitle,
                                       const std::optional<Url>& url) {
    auto found = untitledHistoryVisits_.find(tabID);
    if (found == untitledHistoryVisits_.end() || url != found->second.url)
        return;
    auto pageTitle = usableTitle(reportedTitle);
    if (!pageTitle || !historyRepository_)
        return;
    historyRepository_->retitle(found->second.visitID, *pageTitle);
    untitledHistoryVisits_.erase(found);
}

} // namespace orvane
