#pragma once

#include <gtkmm/box.h>

namespace orvane::views {

// The card of a private window without a tab: what private browsing keeps
// and what it does not.
class PrivateBrowsingExplainer : public Gtk::Box {
public:
    PrivateBrowsingExplainer();
};

} // namespace orvane::views
