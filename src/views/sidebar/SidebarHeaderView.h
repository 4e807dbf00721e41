#pragma once

#include "stores/Forward.h"

#include <gdkmm/paintable.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <array>
#include <functional>

namespace orvane::views {

class WindowControlsView;

// The sidebar header of one Space page: a slot for the window's buttons on
// each side the desktop puts them, Back, Forward, Stop or Reload, and the
// sidebar toggle.
class SidebarHeaderView : public Gtk::Box {
public:
    // Drawn pictures of the live window buttons, one for each side, shown on
    // every page's header while a swipe slides the pages.
    using ControlsPictures = std::array<Glib::RefPtr<Gdk::Paintable>, 2>;

    struct Context {
        BrowserStore& store;
        const CommandPaletteModel& palette;
        std::function<void()> onToggleSidebar;
    };

    // `live`: this header carries the window's own buttons; `swiping`: a
    // Space swipe is prepared, and every header shows their pictures.
    SidebarHeaderView(Context context, bool live, bool swiping, bool isSidebarPinned,
                      ControlsPictures& pictures);

    // Back and Forward follow the page.
    void updateNavigation();
    // Stop while the active tab loads, Reload otherwise.
    void updateStopOrReload();
    bool isLive() const { return live_; }
    // The live window buttons at the start (0) and end (1).
    WindowControlsView* controls(int side) const { return controls_[std::size_t(side)]; }

    // Hidden during the onboarding and while the palette the address opened is shown.
    static bool hidesNavigationControlsForAddressPalette(const BrowserStore& store,
                                                         const CommandPaletteModel& palette);

private:
    Gtk::Button* makeStopOrReload(bool loading);

    Context context_;
    bool live_;
    std::array<WindowControlsView*, 2> controls_{};
    Gtk::Box* navigation_ = nullptr;
    Gtk::Button* back_ = nullptr;
    Gtk::Button* forward_ = nullptr;
    Gtk::Button* stopOrReload_ = nullptr;
    bool stopOrReloadLoads_ = false;
};

} // namespace orvane::views
