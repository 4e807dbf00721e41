#pragma once

#include <gtkmm/drawingarea.h>

#include <string>
#include <vector>

namespace orvane::views {

// The softly tinted card in place of a page: a faint wash of the Space's
// first theme colour with a diagonal sheen and a soft double shadow, or a
// plain neutral card when the Space has no theme colours.
class SpaceSetupCanvas : public Gtk::DrawingArea {
public:
    SpaceSetupCanvas();
    void setHexes(std::vector<std::string> hexes);
    const std::vector<std::string>& hexes() const { return hexes_; }

private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);
    std::vector<std::string> hexes_;
};

} // namespace orvane::views
