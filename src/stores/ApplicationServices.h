#pragma once

#include <memory>
#include <string>

namespace orvane {

class AppUpdateService;
class DownloadsStore;
class FaviconService;
class PersistenceService;
class Preferences;
class TabSnapshotStore;
class UserStore;
class WhatsNewService;
class WorkspaceRepository;

// The services one program shares among its browser windows: built once by
// the application and handed to every window it opens, which builds its
// window model over them. Tests build theirs over the test environment.
// Main loop only.
class ApplicationServices {
public:
    // Over these preferences; the databases, the icon cache and the tab
    // pictures at their standard places (test mode: as the environment says).
    explicit ApplicationServices(Preferences& preferences);
    // The same over databases already opened (the program opens them on a
    // worker while GTK starts).
    ApplicationServices(Preferences& preferences, PersistenceService persistence);
    ~ApplicationServices();
    ApplicationServices(const ApplicationServices&) = delete;
    ApplicationServices& operator=(const ApplicationServices&) = delete;

    Preferences& preferences() const { return preferences_; }
    // The workspace and history databases every normal window uses.
    const PersistenceService& persistence() const { return *persistence_; }
    // The normal windows' icon cache and downloads list (a private window has its own).
    const std::shared_ptr<FaviconService>& favicons() const { return favicons_; }
    const std::shared_ptr<DownloadsStore>& downloads() const { return downloads_; }
    const std::shared_ptr<TabSnapshotStore>& snapshots() const { return snapshots_; }
    AppUpdateService& updates() const { return *updates_; }
    WhatsNewService& whatsNew() const { return *whatsNew_; }
    // The process's one account store: the hosted session every window shows.
    UserStore& user() const { return *user_; }

    // A window's workspace read ahead of it (the program reads the first
    // restored window's while GTK starts): handed to the first window made,
    // when that is the one with this id; any later window reads its own.
    void setReadAheadWorkspace(std::string windowID, std::shared_ptr<WorkspaceRepository> repository);
    std::shared_ptr<WorkspaceRepository> takeReadAheadWorkspace(const std::string& windowID);

private:
    // Held by pointer, so this header pulls in none of theirs.
    Preferences& preferences_;
    std::unique_ptr<PersistenceService> persistence_;
    std::shared_ptr<FaviconService> favicons_;
    std::shared_ptr<DownloadsStore> downloads_;
    std::shared_ptr<TabSnapshotStore> snapshots_;
    std::unique_ptr<AppUpdateService> updates_;
    std::unique_ptr<WhatsNewService> whatsNew_;
    std::unique_ptr<UserStore> user_;
    std::string readAheadWindowID_;
    std::shared_ptr<WorkspaceRepository> readAheadWorkspace_;
};

} // namespace orvane
