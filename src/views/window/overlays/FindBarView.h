#pragma once

#include "platform/ScopedConnection.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>

#include <functional>
#include <memory>

namespace orvane {
class FindBarModel;
} // namespace orvane

namespace orvane::views {

// The floating find-in-page bar: edits the window's find text, searches the
// active tab's page forward on every change and on Return, steps back and
// forth, and closes on Done or Escape.
class FindBarView : public Gtk::Box {
public:
    explicit FindBarView(FindBarModel& model);
    ~FindBarView() override;

private:
    void syncFromStore();

    FindBarModel& model_;
    Gtk::Entry field_;
    Gtk::Button previous_;
    Gtk::Button next_;
    Gtk::Button done_;
    bool isSyncing_ = false;
    ScopedConnection queryChanged_, fieldWanted_;
};

} // namespace orvane::views
