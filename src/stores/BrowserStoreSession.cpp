#include "stores/BrowserStore.h"

#include "models/BrowserDefaults.h"
#include "platform/UnicodeText.h"
#include "services/FaviconService.h"

#include <algorithm>

namespace orvane {
namespace {

constexpr Seconds autosaveDelay{0.3};

} // namespace

BrowserWindowState BrowserStore::windowState() const {
    BrowserWindowState state;
    state.spaces = spaces();
    state.folders = folders();
    state.tabs = tabs();
    state.activeSpaceID = activeSpaceID();
    state.activeTabID = activeTabID();
    state.splitTabIDs = splitTabIDs();
    state.splitPaneRatios = splitPaneRatios();
    state.splitLayout = SplitViewLayouts::rawValue(splitLayout());
    state.isSplitViewEnabled = isSplitViewEnabled();
    return state;
}

void BrowserStore::saveWorkspace() {
    if (isPrivate_ || initialOnboardingStep() || isApplyingRemoteState_)
        return;
    if (workspaceRepository_)
        workspaceRepository_->saveWorkspace(windowState());
    unsyncedLocalTabIDs_.clear();
}

void BrowserStore::flushSession() {
    pendingAutosave_.cancel();
    saveWorkspace();
}

void BrowserStore::configureAutosave() {
    for (auto& connection : saveConnections_)
        connection.disconnect();
    saveConnections_.clear();
    auto schedule = [this] {
        pendingAutosave_.cancel();
        pendingAutosave_ = scheduler_->schedule(autosaveDelay, [this] { saveWorkspace(); });
    };
    saveConnections_.push_back(spaces.signalChanged().connect(schedule));
    saveConnections_.push_back(folders.signalChanged().connect(schedule));
    saveConnections_.push_back(tabs.signalChanged().connect(schedule));
    saveConnections_.push_back(activeSpaceID.signalChanged().connect(schedule));
    saveConnections_.push_back(activeTabID.signalChanged().connect(schedule));
    saveConnections_.push_back(splitTabIDs.signalChanged().connect(schedule));
    saveConnections_.push_back(splitPaneRatios.signalChanged().connect(schedule));
    saveConnections_.push_back(splitLayout.signalChanged().connect(schedule));
    saveConnections_.push_back(isSplitViewEnabled.signalChanged().connect(schedule));
    // The subscription also sees the current values.
    schedule();
}

void BrowserStore::repairSessionState() {
    if (spaces().empty()) {
        auto space = makeDefaultSpace(scheduler_->now());
        spaces.set({space});
    }
    for (std::size_t i = 0; i < spaces().size(); ++i) {
        const auto& name = spaces()[i].name;
        const std::string repaired = normalizedSpaceName(name);
        if (repaired != name)
            spaces.modify([&](std::vector<BrowserSpace>& list) { list[i].name = repaired; });
    }
    auto spaceExists = [&](const Uuid& id) { return spaceIndex(id).has_value(); };
    if (!spaceExists(activeSpaceID()))
        activeSpaceID.set(spaces().front().id);
    const Uuid fallbackSpace = activeSpaceID();

    // Folders of missing Spaces join the active one; broken or cyclic parent
    // links, or a parent in another Space, make a folder top-level.
    for (std::size_t i = 0; i < folders().size(); ++i) {
        if (!spaceExists(folders()[i].spaceID))
            updateFolder(i, [&](BrowserFolder& f) { f.spaceID = fallbackSpace; });
    }
    for (std::size_t i = 0; i < folders().size(); ++i) {
        const auto parent = folders()[i].parentFolderID;
        if (!parent)
            continue;
        auto parentIndex = folderIndex(*parent);
        const bool valid = parentIndex && folders()[*parentIndex].spaceID == folders()[i].spaceID &&
                           !folderHasAncestor(*parent, folders()[i].id);
        if (!valid)
            updateFolder(i, [](BrowserFolder& f) { f.parentFolderID = std::nullopt; });
    }

    std::unordered_set<Uuid> seen;
    tabs.modify([&](std::vector<BrowserTab>& list) {
        std::erase_if(list, [&](const BrowserTab& t) { return !seen.insert(t.id).second; });
    });
    for (std::size_t i = 0; i < tabs().size(); ++i) {
        const BrowserTab& tab = tabs()[i];
        std::optional<Uuid> folderSpace;
        if (tab.folderID) {
            if (auto f = folderIndex(*tab.folderID))
                folderSpace = folders()[*f].spaceID;
        }
        const bool homeless = !spaceExists(tab.spaceID);
        const bool badFolder = tab.folderID && (tab.isFavorite || folderSpace != tab.spaceID || homeless);
        const bool unpinnedInFolder = tab.folderID && !tab.isPinned;
        if (homeless || badFolder || unpinnedInFolder) {
            updateTab(i, [&](BrowserTab& t) {
                if (homeless)
                    t.spaceID = fallbackSpace;
                if (badFolder)
                    t.folderID = std::nullopt;
                if (t.folderID)
                    t.isPinned = true;
                if (t.isFavorite)
                    t.isPinned = false;
            });
        }
    }

    const auto active = activeTab();
    const bool activeValid = active && (active->spaceID == activeSpaceID() || active->isFavorite);
    if (!activeValid) {
        const BrowserTab* latest = nullptr;
        for (const auto& tab : tabs()) {
            if (tab.spaceID == activeSpaceID() && (!latest || tab.lastAccessedAt > latest->lastAccessedAt))
                latest = &tab;
        }
        activeTabID.set(latest ? std::optional<Uuid>(latest->id) : std::nullopt);
    }

    if (isSplitViewEnabled()) {
        auto ids = validSplitGroupIDs(splitTabIDs(), activeTabID(), activeSpaceID(), tabs(), false);
        if (ids.size() < 2) {
            splitTabIDs.set({});
            splitPaneRatios.set({});
            splitLayout.set(SplitViewLayout::horizontal);
            isSplitViewEnabled.set(false);
        } else if (ids != splitTabIDs() || splitPaneRatios().size() != ids.size()) {
            const auto previousIDs = splitTabIDs();
            const auto previousRatios = splitPaneRatios();
            splitTabIDs.set(ids);
            splitPaneRatios.set(paneRatios(ids, previousIDs, previousRatios));
        }
    }
}

void BrowserStore::restoreVisibleWebViews() {
    std::vector<Uuid> visible;
    if (activeTabID())
        visible.push_back(*activeTabID());
    for (const auto& tab : displayedSplitTabs()) {
        if (std::find(visible.begin(), visible.end(), tab.id) == visible.end())
            visible.push_back(tab.id);
    }
    for (const auto& id : visible) {
        auto index = tabIndex(id);
        if (index && tabs()[*index].url && !tabs()[*index].isWelcomePage())
            webCoordinator_->ensureLoaded(tabs()[*index]);
    }
}

void BrowserStore::updateNavigationState() {
    bool back = false;
    bool forward = false;
    if (activeTabID() && webCoordinator_->hasLoadedWebView(*activeTabID())) {
        back = webCoordinator_->canGoBack(*activeTabID());
        forward = webCoordinator_->canGoForward(*activeTabID());
    }
    canGoBack.set(back);
    canGoForward.set(forward);
}

void BrowserStore::clearLoadFailure(const Uuid& tabID) {
    if (tabLoadFailures().contains(tabID))
        tabLoadFailures.modify([&](auto& failures) { failures.erase(tabID); });
}

std::string BrowserStore::title(const std::optional<Url>& url) {
    if (!url)
        return BrowserDefaults::newTabTitle();
    if (url->host() && !url->host()->empty())
        return *url->host();
    return url->absoluteString();
}

void BrowserStore::setURL(const Url& url, const std::string& title, const Uuid& tabID) {
    auto index = tabIndex(tabID);
    if (!index)
        return;
    const Date now = scheduler_->now();
    const std::string symbol = placeholderSymbol(url);
    updateTab(*index, [&](BrowserTab& tab) {
        tab.url = url;
        tab.title = title;
        tab.faviconSymbol = symbol;
        tab.faviconData = std::nullopt;
        tab.isLoading = true;
        tab.loadingProgress = 0.05;
        tab.lastAccessedAt = now;
    });
}

void BrowserStore::captureFavoriteSnapshot(std::size_t index) {
    if (index >= tabs().size())
        return;
    updateTab(index, [](BrowserTab& tab) {
        tab.favoriteTitle = tab.title;
        tab.favoriteURL = tab.url;
        tab.favoriteFaviconSymbol = tab.faviconSymbol;
        tab.favoriteFaviconData = tab.faviconData;
    });
}

void BrowserStore::clearFavoriteSnapshot(std::size_t index) {
    if (index >= tabs().size())
        return;
    updateTab(index, [](BrowserTab& tab) {
        tab.favoriteTitle = std::nullopt;
        tab.favoriteURL = std::nullopt;
        tab.favoriteFaviconSymbol = std::nullopt;
        tab.favoriteFaviconData = std::nullopt;
    });
}

bool BrowserStore::canPrintActiveTab() const {
    auto active = activeTab();
    return active && active->url && !active->isWelcomePage() && webCoordinator_->hasLoadedWebView(active->id);
}

} // namespace orvane

namespace orvane {

std::string BrowserStore::placeholderSymbol(const std::optional<Url>& url) {
    return FaviconService::placeholderSymbol(url);
}

} // namespace orvane
