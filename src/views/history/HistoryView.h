#pragma once

#include <gtkmm/box.h>

namespace orvane::views {

// The History surface that takes the page's place in the content area; for
// now its caption only.
class HistoryView : public Gtk::Box {
public:
    HistoryView();
};

} // namespace orvane::views
