#pragma once

#include <gtkmm/box.h>

namespace orvane::views {

// The card of a private window without a tab: what private browsing keeps
// and what it does not.
class PrivateBrowsingExplainer : public Gtk::Box {
public:
    PrivateBrowsingExplainer();

    // Keeps the card clear of the window's strips by these widths.
    void setStripInsets(double leading, double trailing);
};

} // namespace orvane::views
