#pragma once

#include <gtkmm/box.h>

namespace orvane::views {

class AppUpdateBanner;
class WhatsNewBanner;
struct SidebarInputs;

// The banners at the foot of a Space page: the update on offer above the
// what's-new prompt, each while the window root offers it, hidden while it
// offers neither. Their actions are the root's, read when they are used.
class SidebarBannersView : public Gtk::Box {
public:
    explicit SidebarBannersView(const SidebarInputs& inputs);

    // Brings the banners up to the root's offers, the ones that stay in place.
    void update();

private:
    const SidebarInputs& inputs_;
    AppUpdateBanner* update_ = nullptr;
    WhatsNewBanner* whatsNew_ = nullptr;
};

} // namespace orvane::views
