#pragma once

#include <gtkmm/widget.h>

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
// or the split highlight over a whole row. A row's lines and a tile's lines
// reach past the widget's edges, into the gap beside it, so the marks are
// laid over a row or tile at its own size. They never take pointer events,
// so a drop over a mark reaches the target beneath. `refresh` asks the flags
// again; the marks only draw.
class SidebarDropMarks : public Gtk::Widget {
public:
    // The height of a horizontal line's mark, its ring's diameter.
    static constexpr int lineHeight = 7;

    explicit SidebarDropMarks(std::function<SidebarDropMarkFlags()> flags);

    void refresh();
    const SidebarDropMarkFlags& flags() const { return current_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::function<SidebarDropMarkFlags()> flags_;
    SidebarDropMarkFlags current_;
};

} // namespace orvane::views
