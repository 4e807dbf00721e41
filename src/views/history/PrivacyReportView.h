#pragma once

#include "platform/ScopedConnection.h"

#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <functional>
#include <set>
#include <string>

namespace orvane {
class Preferences;
}

namespace orvane::views {

// A sheet over the browser window that says whether trackers are blocked,
// which groups of tracker domains are, and that nothing about blocked
// requests is kept. It counts and stores nothing; it follows the
// tracking-protection preference while open.
class PrivacyReportView : public Gtk::Window {
public:
    PrivacyReportView(Preferences& preferences, std::function<void()> onDismiss);

    const std::set<std::string>& expandedCategoryIDs() const { return expandedCategoryIDs_; }

private:
    void buildStatus();

    Preferences& preferences_;
    std::function<void()> onDismiss_;
    std::set<std::string> expandedCategoryIDs_;
    Gtk::Box status_{Gtk::Orientation::VERTICAL, 6};
    ScopedConnection preferenceObserver_;
};

} // namespace orvane::views
