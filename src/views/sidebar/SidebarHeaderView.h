#pragma once

#include "platform/GObjectRef.h"
#include "stores/Forward.h"

#include <gdkmm/paintable.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <array>
#include <functional>
#include <optional>

namespace orvane::views {

class SymbolImage;
class WindowControlsView;

// The sidebar header of one Space page: a slot for the window's buttons on
// each side the desktop puts them, Back, Forward, Stop or Reload, and the
// sidebar toggle. Kept with its page, it follows the window in place.
class SidebarHeaderView : public Gtk::Box {
public:
    // The window's own buttons, one view for each side, which the live
    // header carries; and their drawn pictures, shown on every page's
    // header while a swipe slides the pages.
    using LiveControls = std::array<WindowControlsView*, 2>;
    using ControlsPictures = std::array<Glib::RefPtr<Gdk::Paintable>, 2>;

    struct Context {
        BrowserStore& store;
        PageStateModel& pageState; // whether the shown page loads, goes back or forward
        const CommandPaletteModel& palette;
        const OnboardingModel& onboarding;
        std::function<void()> onToggleSidebar;
    };

    explicit SidebarHeaderView(Context context);

    // `live`: this header carries the window's buttons, taken from the header
    // that had them; `swiping`: a Space swipe is prepared, and every header
    // shows their pictures. Then the navigation, the toggle's title and
    // whether the navigation hides for the address palette.
    void show(bool live, bool swiping, bool isSidebarPinned, const LiveControls& liveControls,
              ControlsPictures& pictures);

    // Back and Forward follow the page.
    void updateNavigation();
    // Stop while the active tab loads, Reload otherwise.
    void updateStopOrReload();

    // Hidden during the onboarding and while the palette the address opened is shown.
    static bool hidesNavigationControlsForAddressPalette(const OnboardingModel& onboarding,
                                                         const CommandPaletteModel& palette);

private:
    Gtk::Button* makeStopOrReload();
    void showStopOrReload(bool loading);
    Gtk::Button* makeToggle(bool isSidebarPinned);
    // Puts the view into the side's slot, from wherever it stood.
    void place(int side, WindowControlsView& controls);

    Context context_;
    // The buttons' place on the pages that do not carry them (only their
    // pictures, while a swipe runs), and what each side shows.
    std::array<WindowControlsView*, 2> ownControls_{};
    std::array<WindowControlsView*, 2> shown_{};
    std::array<GObjectRef<GtkWidget>, 2> keptControls_;
    Gtk::Box* navigation_ = nullptr;
    Gtk::Button* back_ = nullptr;
    Gtk::Button* forward_ = nullptr;
    Gtk::Button* stopOrReload_ = nullptr;
    SymbolImage* stopOrReloadSymbol_ = nullptr;
    bool stopOrReloadShown_ = false;
    bool stopOrReloadLoads_ = false;
    Gtk::Button* toggle_ = nullptr;
    std::optional<bool> toggleShowsPinned_;
};

} // namespace orvane::views
