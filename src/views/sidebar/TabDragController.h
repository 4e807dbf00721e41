#pragma once

#include "models/Uuid.h"
#include "platform/ScopedSignalHandler.h"
#include "stores/SidebarTabDropTarget.h"

#include <gdkmm/drag.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvane {
class CommandPaletteModel;
class TabDragModel;
} // namespace orvane

namespace orvane::views {

// The one type a tab drag carries: the tab id, for the program's own targets.
inline constexpr const char* tabDragMimeType = "application/x-orvane-tab-id";

// Marks a widget as the drag handle of a tab: a drag that starts over it (or
// over any of its children) drags that tab.
void setTabDragSource(Gtk::Widget& widget, const Uuid& tabID);
std::optional<Uuid> tabDragSourceAt(Gtk::Widget& root, double x, double y);

// The one drag source of a sidebar. It lives on the sidebar itself, not on
// a row, so rows rebuilt during the drag cannot lose its end: the dragged id
// is taken when the drag begins and the drag is finished from the drag's own
// end and cancel signals, 0.45 s later, unless a drop target finished it.
// It watches the press itself rather than using the toolkit's drag source,
// whose threshold is one setting for every drag of the display.
class TabDragController {
public:
    // How far the pointer moves from the press before a tab drag starts.
    static constexpr double threshold = 4;

    TabDragController(Gtk::Widget& root, TabDragModel& tabDrag, const CommandPaletteModel& palette);
    ~TabDragController();

    std::optional<Uuid> draggedTabID() const { return draggedTabID_; }
    static bool passesThreshold(double dx, double dy);
    // The tab drag the pointer carries now, from any sidebar: one at a time.
    static Glib::RefPtr<Gdk::Drag> dragInProgress();

private:
    void pressed(double x, double y);
    void moved(double dx, double dy);
    bool begin(double dx, double dy);
    Glib::RefPtr<Gdk::ContentProvider> content(const Uuid& tabID) const;
    void ended(bool performed);
    void watchEscape(const Glib::RefPtr<Gdk::Drag>& drag);

    Gtk::Widget& root_;
    TabDragModel& tabDrag_;
    const CommandPaletteModel& palette_;
    Glib::RefPtr<Gtk::GestureDrag> gesture_;
    std::optional<Uuid> pendingTabID_;
    std::optional<Uuid> draggedTabID_;
    Glib::RefPtr<Gdk::Drag> drag_;
    std::vector<sigc::connection> dragSignals_;
    ScopedSignalHandler escapeWatch_;
    sigc::connection endCheck_;
};

// What one drop target does with a hovering or dropped tab, in the
// widget's own coordinates. `drop` answers whether the drop was performed.
struct TabDropHandlers {
    std::function<Gdk::DragAction(double x, double y)> hover;
    std::function<void()> leave;
    std::function<bool(double x, double y)> drop;
};

// Makes the widget a drop target for the window's dragged tab. The drop
// carries nothing that is read: the drag's owner knows the tab. Nested targets all
// see one pointer move; the innermost one takes it, and the drop.
void attachTabDropHandlers(Gtk::Widget& widget, const TabDragModel& tabDrag, TabDropHandlers handlers);

// A sidebar drop target; `target` is asked again on every event, so the
// widget's current placement always decides.
void attachTabDropTarget(Gtk::Widget& widget, TabDragModel& tabDrag,
                         std::function<SidebarTabDropTarget()> target);

// A Space button that takes a dragged tab into its Space.
void attachSpaceButtonDropTarget(Gtk::Widget& button, TabDragModel& tabDrag, const Uuid& spaceID);

} // namespace orvane::views
