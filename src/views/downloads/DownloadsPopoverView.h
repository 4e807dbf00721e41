#pragma once

#include "models/Uuid.h"
#include "services/desktop/RecentDownloads.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace orvane {
class DownloadsStore;
}

namespace orvane::views {

class SessionDownloadRow;

// The downloads popover's content: the window's downloads with their state
// while there are any, otherwise the newest entries of the Downloads folder,
// then "Show all downloads". A change of the downloads updates the rows in
// place: each keeps its widgets for as long as its entry is listed.
class DownloadsPopoverView : public Gtk::Box {
public:
    static constexpr std::size_t recentFileLimit = 6;
    // The popover's width inside its padding, whatever the names it shows.
    static constexpr int contentWidth = 280;

    DownloadsPopoverView(DownloadsStore& downloads, std::function<void()> onShowAllDownloads);
    ~DownloadsPopoverView() override;

    // Reads the folder again (off the main loop); the popover does this each
    // time it opens.
    void listRecentFiles();
    const std::vector<DownloadListItem>& recentFiles() const { return recentFiles_; }
    // The height the whole view may take; past it the download rows scroll.
    void fitWithin(int height);

private:
    void syncDownloads();
    // One running entry's bar moved: only its row follows.
    void showProgress(const Uuid& itemID);
    void showRecentFiles();
    void limitListHeight();

    DownloadsStore& downloads_;
    std::function<void()> onShowAllDownloads_;
    std::vector<DownloadListItem> recentFiles_;
    Gtk::Box* session_ = nullptr;
    Gtk::Button* clear_ = nullptr;
    Gtk::ScrolledWindow* rowsScroller_ = nullptr;
    Gtk::Box* rows_ = nullptr;
    int availableHeight_ = 0;
    static constexpr int minimumListHeight = 60;
    std::unordered_map<Uuid, SessionDownloadRow*> rowsByID_;
    Gtk::Box* folder_ = nullptr;
    sigc::connection downloadsConnection_, progressConnection_;
    // Listings that finish after the view is gone find this expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orvane::views
