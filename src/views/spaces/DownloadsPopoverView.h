#pragma once

#include "services/desktop/RecentDownloads.h"

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvane {
class DownloadsStore;
}

namespace orvane::views {

// The downloads popover's content: the window's downloads with their state
// while there are any, otherwise the newest entries of the Downloads folder,
// then "Show all downloads".
class DownloadsPopoverView : public Gtk::Box {
public:
    static constexpr std::size_t recentFileLimit = 6;

    DownloadsPopoverView(DownloadsStore& downloads, std::function<void()> onShowAllDownloads);
    ~DownloadsPopoverView() override;

    // Reads the folder again (off the main loop); the popover does this each
    // time it opens.
    void listRecentFiles();
    const std::vector<DownloadListItem>& recentFiles() const { return recentFiles_; }

private:
    void rebuild();

    DownloadsStore& downloads_;
    std::function<void()> onShowAllDownloads_;
    std::vector<DownloadListItem> recentFiles_;
    Gtk::Box* list_ = nullptr;
    sigc::connection downloadsConnection_;
    // Listings that finish after the view is gone find this expired.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orvane::views
