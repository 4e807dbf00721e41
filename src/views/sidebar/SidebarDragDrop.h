#pragma once

#include "models/Uuid.h"
#include "stores/SidebarTabDrops.h"

#include <gtkmm/dragsource.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <functional>
#include <optional>

namespace orvane {
class BrowserStore;
}

namespace orvane::views {

// The private type a tab drag carries beside the plain text of the tab id.
inline constexpr const char* tabDragMimeType = "application/x-orvane-tab-id";

// Marks a widget as the drag handle of a tab: a drag that starts over it (or
// over any of its children) drags that tab.
void setTabDragSource(Gtk::Widget& widget, const Uuid& tabID);
std::optional<Uuid> tabDragSourceAt(Gtk::Widget& root, double x, double y);

// The one drag source of a sidebar. It lives on the sidebar itself, not on
// a row, so rows rebuilt during the drag cannot lose its end: the dragged id
// is taken when the drag begins and the drag is finished from the drag's own
// end and cancel signals, 0.45 s later, unless a drop target finished it.
class TabDragController {
public:
    TabDragController(Gtk::Widget& root, BrowserStore& store);
    ~TabDragController();

    std::optional<Uuid> draggedTabID() const { return draggedTabID_; }

private:
    Glib::RefPtr<Gdk::ContentProvider> prepare(double x, double y);
    void began(const Glib::RefPtr<Gdk::Drag>& drag);
    void ended();

    Gtk::Widget& root_;
    BrowserStore& store_;
    Glib::RefPtr<Gtk::DragSource> source_;
    std::optional<Uuid> pendingTabID_;
    std::optional<Uuid> draggedTabID_;
    sigc::connection endCheck_;
};

// Makes the widget a drop target of the sidebar for the store's dragged tab.
// `target` is asked again on every event, so the widget's current placement
// always decides.
void attachTabDropTarget(Gtk::Widget& widget, BrowserStore& store,
                         std::function<SidebarTabDropTarget()> target);

// A Space button that takes a dragged tab into its Space.
void attachSpaceButtonDropTarget(Gtk::Widget& button, BrowserStore& store, const Uuid& spaceID);

} // namespace orvane::views
