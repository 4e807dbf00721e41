#pragma once

#include "repositories/InMemoryHistoryRepository.h"
#include "repositories/InMemoryWorkspaceRepository.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/NetworkPathMonitor.h"
#include "stores/OnboardingModel.h"
#include "support/RecordingWebViewCoordinator.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// Builds a stored workspace by name: Spaces, folders and tabs are looked up by
// the names given here, and times are seconds after the scheduler's start.
class WorkspaceBuilder {
public:
    struct TabSpec {
        double sortOrder = 0;
        bool favorite = false;
        bool pinned = false;
        std::optional<std::string> folder{};
        double accessedAt = 0;
        std::optional<std::string> url{};      // https://<title>.example/ when empty
        std::optional<std::string> savedURL{}; // favoriteURL
    };

    explicit WorkspaceBuilder(Date start = dateFromReferenceSeconds(800000000.0));

    Uuid space(const std::string& name, std::optional<std::string> sharesStoreWith = std::nullopt);
    Uuid folder(const std::string& space, const std::string& name,
                std::optional<std::string> parent = std::nullopt, double sortOrder = 0);
    Uuid tab(const std::string& space, const std::string& title, const TabSpec& spec);
    Uuid tab(const std::string& space, const std::string& title) { return tab(space, title, TabSpec{}); }
    void activate(const std::string& space, std::optional<std::string> tab = std::nullopt);

    Uuid spaceID(const std::string& name) const;
    Uuid folderID(const std::string& name) const;
    Uuid tabID(const std::string& title) const;
    Uuid dataStoreFor(const std::string& space) const;

    BrowserWindowState state;

private:
    Date start_;
    std::vector<std::pair<std::string, Uuid>> spaces_, folders_, tabs_;
};

// Network monitors the store makes, driven by hand: report() reaches the
// monitor running now.
struct FakeNetwork {
    int started = 0;
    int cancelled = 0;
    bool available = true; // what a monitor answers when asked
    NetworkPathMonitor::Handler running;
    void report(bool isSatisfied) const {
        if (running)
            running(isSatisfied);
    }
};

// A window model over an in-memory repository, a recording engine and
// virtual time; `store` is its store.
class StoreHarness {
public:
    // `historyRepository` (a real SQLite history) replaces the in-memory one.
    explicit StoreHarness(const std::optional<BrowserWindowState>& stored, bool isPrivate = false,
                          std::shared_ptr<HistoryRepository> historyRepository = nullptr);

    std::shared_ptr<VirtualScheduler> scheduler;
    std::shared_ptr<RecordingWebViewCoordinator> engine;
    std::shared_ptr<InMemoryWorkspaceRepository> repository;
    std::shared_ptr<InMemoryHistoryRepository> history = std::make_shared<InMemoryHistoryRepository>();
    std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
    std::unique_ptr<BrowserWindowModel> window;
    BrowserStore* store = nullptr;
    OnboardingModel* onboarding = nullptr; // the window's

    // Titles of tabs, and the title of one tab by id (or "-").
    static std::vector<std::string> titles(const std::vector<BrowserTab>& tabs);
    std::string titleOf(const std::optional<Uuid>& id) const;
    const BrowserTab& tabNamed(const std::string& title) const;
    Uuid idOf(const std::string& title) const { return tabNamed(title).id; }
    Date at(double seconds) const;
};

} // namespace orvane::testing
