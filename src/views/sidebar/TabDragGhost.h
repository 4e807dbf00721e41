#pragma once

#include "models/BrowserTab.h"

#include <gtkmm/box.h>

#include <array>
#include <string>

namespace orvane::views {

// A card standing for a tab being moved: favicon and title over a sketch of
// a page, exactly width x height.
class TabDragGhost : public Gtk::Box {
public:
    static constexpr std::array<double, 3> bodyLineWidths{0.82, 0.56, 0.70};

    TabDragGhost(const BrowserTab& tab, int width, int height);

    // The title, else the URL's host, else "New Tab".
    static std::string displayTitle(const BrowserTab& tab);
    static int barWidth(double fraction, int width);
};

} // namespace orvane::views
