#pragma once

#include <gtkmm/drawingarea.h>

#include <functional>

namespace orvane::views {

// Where the live drop indicator puts its marks on one row, tile or section end.
struct SidebarDropMarkFlags {
    bool top = false, split = false, bottom = false; // a row
    bool leading = false, trailing = false;          // a favorite tile
    bool line = false;                               // an end-of-section line on its own

    friend bool operator==(const SidebarDropMarkFlags&, const SidebarDropMarkFlags&) = default;
};

// The drop marks drawn over a row or tile, or as an end-of-section line:
// a horizontal line with a ring at its start, a vertical line beside a tile,
// or the split highlight over a whole row. They never take pointer events, so
// a drop over a mark reaches the target beneath. `refresh` asks the flags
// again; the marks only draw.
class SidebarDropMarks : public Gtk::DrawingArea {
public:
    explicit SidebarDropMarks(std::function<SidebarDropMarkFlags()> flags);

    void refresh();
    const SidebarDropMarkFlags& flags() const { return current_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

    std::function<SidebarDropMarkFlags()> flags_;
    SidebarDropMarkFlags current_;
};

} // namespace orvane::views
