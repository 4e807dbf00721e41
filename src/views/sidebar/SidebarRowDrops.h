#pragma once

#include "models/SidebarTabDropPlacement.h"
#include "models/Uuid.h"
#include "stores/Forward.h"
#include "stores/SidebarTabDropTarget.h"

#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <functional>
#include <vector>

namespace orvane::views {

struct SidebarViewState;

// The drag and drop of one Space page's rows: each row's drag handle, drop
// target and drop marks, the drop targets of the sections, folder headers
// and Space label, and the sections' end lines. A drag's hover moves only
// the marks, redrawn in place, so no drop target leaves from under the
// pointer.
class SidebarRowDrops {
public:
    SidebarRowDrops(TabDragModel& tabDrag, SidebarViewState& state);

    // The row in a holder that drags its tab and takes drops at `target`;
    // drawn empty in its place while its tab is dragged from there.
    Gtk::Widget* holdRow(Gtk::Widget& row, const Uuid& tabID, const SidebarTabDropPlacement& placement,
                         SidebarTabDropTarget target);
    // An end-of-section line, shown while the live indicator is that section's end.
    Gtk::Widget* makeEndLine(const SidebarTabDropPlacement& placement);
    // A drop on the section appends to it.
    void attachSection(Gtk::Widget& section, bool pinned);
    void attachFolderHeader(Gtk::Widget& header, const Uuid& folderID);
    void attachFolderBox(Gtk::Widget& box, const Uuid& folderID);
    // The Space label takes a tab into the Space, highlighted while a drag hovers it.
    void attachSpaceLabel(Gtk::Widget& label);

    // Redraws the marks and the highlight in place.
    void refresh();

private:
    TabDragModel& tabDrag_;
    SidebarViewState& state_;
    sigc::signal<void()> refreshed_;
};

} // namespace orvane::views
