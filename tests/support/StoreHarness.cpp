#include "support/StoreHarness.h"

#include "platform/Preferences.h"

#include <stdexcept>

namespace orvane::testing {
namespace {

class FakeNetworkPathMonitor : public NetworkPathMonitor {
public:
    // Ownership of the FakeNetwork is shared with the harness, so its counters stay readable after
    // the store has dropped the monitor.
    explicit FakeNetworkPathMonitor(std::shared_ptr<FakeNetwork> network) : network_(std::move(network)) {}
    void start(Handler handler) override {
        ++network_->started;
        network_->running = std::move(handler);
    }
    // Clearing the handler makes a later report() do nothing. Monitors over one FakeNetwork share
    // this single slot: a new start replaces the handler, and a cancel empties it.
    void cancel() override {
        ++network_->cancelled;
        network_->running = nullptr;
    }
    bool isSatisfied() const override { return network_->available; }

private:
    std::shared_ptr<FakeNetwork> network_;
};

// Returns the first match, so a repeated name leaves the later entry out of reach by name. An
// unknown name throws, which makes a typo stop the test instead of yielding an empty id.
Uuid lookup(const std::vector<std::pair<std::string, Uuid>>& list, const std::string& name) {
    for (const auto& [key, id] : list) {
        if (key == name)
            return id;
    }
    throw std::out_of_range("no such name in the workspace: " + name);
}

} // namespace

WorkspaceBuilder::WorkspaceBuilder(Date start) : start_(start) {}

Uuid WorkspaceBuilder::space(const std::string& name, std::optional<std::string> sharesStoreWith) {
    BrowserSpace::Fields fields;
    fields.name = name;
    fields.createdAt = start_;
    if (sharesStoreWith)
        fields.dataStoreID = dataStoreFor(*sharesStoreWith);
    BrowserSpace space(fields);
    state.spaces.push_back(space);
    spaces_.push_back({name, space.id});
    // The first space added becomes the active one; later ones leave that alone until activate()
    // is called.
    if (state.spaces.size() == 1)
        state.activeSpaceID = space.id;
    return space.id;
}

Uuid WorkspaceBuilder::dataStoreFor(const std::string& space) const {
    const Uuid id = spaceID(space);
    for (const auto& s : state.spaces) {
        if (s.id == id)
            return s.dataStoreID;
    }
    // Both lists are filled together in space(), so this is reached only if a test has taken the
    // space out of the public state.
    return id;
}

Uuid WorkspaceBuilder::folder(const std::string& space, const std::string& name,
                              std::optional<std::string> parent, double sortOrder) {
    BrowserFolder folder;
    folder.name = name;
    folder.spaceID = spaceID(space);
    if (parent)
        folder.parentFolderID = folderID(*parent);
    folder.sortOrder = sortOrder;
    state.folders.push_back(folder);
    folders_.push_back({name, folder.id});
    return folder.id;
}

Uuid WorkspaceBuilder::tab(const std::string& space, const std::string& title, const TabSpec& spec) {
    BrowserTab::Fields fields;
    fields.title = title;
    fields.url = Url::parse(spec.url.value_or("https://" + title + ".example/"));
    if (spec.savedURL)
        fields.favoriteURL = Url::parse(*spec.savedURL);
    if (spec.favorite)
        fields.favoriteTitle = title;
    fields.isFavorite = spec.favorite;
    // Being in a folder implies being pinned, even when the spec leaves pinned false.
    fields.isPinned = spec.pinned || spec.folder.has_value();
    if (spec.folder)
        fields.folderID = folderID(*spec.folder);
    fields.spaceID = spaceID(space);
    fields.sortOrder = spec.sortOrder;
    // An accessedAt of 60 means one minute after the builder's start.
    fields.lastAccessedAt = start_ + std::chrono::duration_cast<Date::duration>(Seconds(spec.accessedAt));
    BrowserTab tab(fields);
    state.tabs.push_back(tab);
    tabs_.push_back({title, tab.id});
    return tab.id;
}

// Leaving out the tab clears the active tab instead of keeping the previous one.
void WorkspaceBuilder::activate(const std::string& space, std::optional<std::string> tab) {
    state.activeSpaceID = spaceID(space);
    state.activeTabID = tab ? std::optional<Uuid>(tabID(*tab)) : std::nullopt;
}

Uuid WorkspaceBuilder::spaceID(const std::string& name) const {
    return lookup(spaces_, name);
}
Uuid WorkspaceBuilder::folderID(const std::string& name) const {
    return lookup(folders_, name);
}
Uuid WorkspaceBuilder::tabID(const std::string& title) const {
    return lookup(tabs_, title);
}

StoreHarness::StoreHarness(const std::optional<BrowserWindowState>& stored, bool isPrivate,
                           std::shared_ptr<HistoryRepository> historyRepository)
    : scheduler(std::make_shared<VirtualScheduler>()),
      engine(std::make_shared<RecordingWebViewCoordinator>()),
      repository(std::make_shared<InMemoryWorkspaceRepository>(stored)) {
    // A window past onboarding, unless the test stores onboarding keys itself.
    auto& preferences = Preferences::standard();
    if (!preferences.contains("Orvane.InitialOnboarding.Step")) {
        for (const char* key :
             {"Orvane.HasCompletedAccountChoice", "Orvane.InitialOnboarding.TourCompleted"}) {
            // Checked key by key, so a value the test has stored, even false, is kept.
            if (!preferences.contains(key))
                preferences.setBool(key, true);
        }
    }
    BrowserStore::Collaborators collaborators;
    collaborators.isPrivate = isPrivate;
    collaborators.workspaceRepository = repository;
    collaborators.webCoordinator = engine;
    collaborators.scheduler = scheduler;
    // With a repository passed in, the harness's own history member is not the one the window
    // uses.
    collaborators.historyRepository = historyRepository ? std::move(historyRepository) : history;
    // Captures a copy of the shared pointer, not the harness, and makes a new monitor over the
    // same FakeNetwork on each call.
    collaborators.makeNetworkPathMonitor = [network = network] {
        return std::make_unique<FakeNetworkPathMonitor>(network);
    };
    window = std::make_unique<BrowserWindowModel>(collaborators);
    // Both pointers are borrowed from the window and are valid only as long as it is.
    store = &window->store();
    onboarding = &window->onboarding();
}

std::vector<std::string> StoreHarness::titles(const std::vector<BrowserTab>& tabs) {
    std::vector<std::string> result;
    for (const auto& tab : tabs)
        result.push_back(tab.title);
    return result;
}

// "-" stands for no id at all, "?" for an id that no tab in the store has.
std::string StoreHarness::titleOf(const std::optional<Uuid>& id) const {
    if (!id)
        return "-";
    for (const auto& tab : store->tabs()) {
        if (tab.id == *id)
            return tab.title;
    }
    return "?";
}

const BrowserTab& StoreHarness::tabNamed(const std::string& title) const {
    for (const auto& tab : store->tabs()) {
        if (tab.title == title)
            return tab;
    }
    throw std::out_of_range("no tab titled " + title);
}

// Uses the same base as WorkspaceBuilder's default start, so at(60) equals the access time of a
// tab built with accessedAt 60.
Date StoreHarness::at(double seconds) const {
    return dateFromReferenceSeconds(800000000.0) +
           std::chrono::duration_cast<Date::duration>(Seconds(seconds));
}

} // namespace orvane::testing
