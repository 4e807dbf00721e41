#pragma once

#include "platform/ScopedTickCallback.h"
#include "stores/DownloadsStore.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <filesystem>

namespace orvane::views {

// One entry of the window's downloads in the popover: its icon, name, progress
// or outcome, and a cancel button while it runs. The popover keeps the row
// for as long as the entry is listed and hands it each new copy of the entry,
// so progress changes the row in place and a click or an open menu on it is
// never taken away. The cancel button sits beside the row's own button, not
// inside it, where the row's click would take its presses.
class SessionDownloadRow : public Gtk::Box {
public:
    SessionDownloadRow(const DownloadsStore::Item& item, DownloadsStore& downloads);

    void update(const DownloadsStore::Item& item);
    const DownloadsStore::Item& item() const { return item_; }

private:
    // The finished file a click opens; empty for any other entry.
    std::filesystem::path openablePath() const;
    void showPhase();
    void showFraction(const std::optional<double>& fraction);

    DownloadsStore::Item item_;
    Gtk::Button* open_ = nullptr;
    Gtk::Box* content_ = nullptr;
    Gtk::Widget* icon_ = nullptr;
    Gtk::Box* texts_ = nullptr;
    Gtk::Label* name_ = nullptr;
    Gtk::Widget* detail_ = nullptr;
    Gtk::ProgressBar* bar_ = nullptr;
    ScopedTickCallback pulse_;
    gint64 lastPulse_ = 0;
    Gtk::Button* cancel_ = nullptr;
};

} // namespace orvane::views
