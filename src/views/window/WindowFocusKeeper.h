#pragma once

#include "platform/GObjectRef.h"
#include "platform/ScopedConnection.h"
#include "platform/ScopedSignalHandler.h"

#include <gtk/gtk.h>
#include <gtkmm/eventcontroller.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>

namespace orvane::views {

// Keeps GTK from placing a window's keyboard focus on its own. When the
// focused widget leaves the window (a split pane, the mini player or a
// Space's page closes, a view is redrawn) or the window first shows with
// nothing focused, GTK hands the focus to the first widget that takes it,
// often a text field whose text the next key replaces. Here the page shown
// takes it instead; until a page shows, a sink that does nothing with keys
// holds it. And a click on one of the window's buttons leaves the focus
// where it was, as a browser's toolbar buttons do, so the next key goes to
// the page rather than pressing the button again; Tab still reaches every
// button. The menu bar takes the keyboard when its menu opens and keeps it
// once the menu closes, and a closed popover leaves it nowhere; here it goes
// back to where it was. A Tab out of a page stops at the control beside
// it. Focus the user or
// the program gives is left where it is.
class WindowFocusKeeper {
public:
    // `page` names the widget of the page shown, if any; `sink` is a widget
    // of the window that takes no input.
    WindowFocusKeeper(Gtk::Window& window, Gtk::Widget& sink, std::function<Gtk::Widget*()> page);
    ~WindowFocusKeeper();
    WindowFocusKeeper(const WindowFocusKeeper&) = delete;
    WindowFocusKeeper& operator=(const WindowFocusKeeper&) = delete;

    // The window's content has just been mapped: GTK focuses its first
    // widget next unless something has the focus already.
    void windowShown();

private:
    void focusChanged();
    void watch(GtkWidget* widget);
    // The focused widget went, or GTK forgot `forgotten`, the focused widget:
    // soon after, unless something took the focus meanwhile.
    void scheduleSettle(GtkWidget* forgotten);
    // Runs a pending settle now, and drops whatever was waiting to run it.
    void settleNow();
    // As the window's next frame begins, while a settle waits.
    void settleBeforeFrame();
    void settle(GtkWidget* forgotten, bool fromPopover);
    // To the last focus outside the menu bar and popovers, if it is still
    // shown in this window.
    bool returnFocus();
    // To the page, or to the sink until a page shows.
    void placeFocus();
    bool focusPage();
    // Before a press reaches the button under it.
    void pressed(GdkEvent* event);
    // Swallows the engine's second delivery of a Tab that already took the
    // keyboard out of the page.
    bool tabHandledByThePage(GdkEvent* event);
    // The focus landed on the menu bar itself with none of its menus open.
    void leaveMenuBar();

    Gtk::Window& window_;
    Gtk::Widget& sink_;
    std::function<Gtk::Widget*()> page_;
    ScopedSignalHandler focusHandler_;
    GObjectRef<GtkWidget> watched_;
    ScopedSignalHandler unmapHandler_; // on watched_
    Glib::RefPtr<Gtk::EventController> presses_;
    ScopedConnection settle_, pageWait_, menuBarReturn_;
    WeakGObject<GtkWidget> lastOutside_; // the last focus outside the menu bar and popovers
    bool watchedInPopover_ = false;
    // While a settle waits: what GTK forgot, and the window's next frame.
    GObjectRef<GtkWidget> settleForgotten_;
    bool settleFromPopover_ = false;
    ScopedSignalHandler settleBeforeFrame_;
    // The last Tab pressed while the keyboard was in a page.
    bool pageTabPending_ = false;
    guint pageTabKeyval_ = 0;
    guint32 pageTabTime_ = 0;
    WeakGObject<GtkWidget> pageTabPage_;
};

} // namespace orvane::views
