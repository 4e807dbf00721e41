#pragma once

#include <gtkmm/box.h>

namespace orvane::views {

class AppUpdateBanner;
class WhatsNewBanner;
struct SidebarInputs;

// The banners at the foot of a Space page: the update on offer above the
// what's-new prompt, each while the window root offers it. Their actions
// are the root's, read when they are used.
class SidebarBannersView : public Gtk::Box {
public:
    explicit SidebarBannersView(const SidebarInputs& inputs);

    // Whether the root offers any banner.
    static bool offersAny(const SidebarInputs& inputs);

private:
    const SidebarInputs& inputs_;
};

} // namespace orvane::views
