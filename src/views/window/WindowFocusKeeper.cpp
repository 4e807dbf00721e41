#include "views/window/WindowFocusKeeper.h"

#include "web/WidgetFocus.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerlegacy.h>

#include <utility>

namespace orvane::views {

namespace {

// After the redraws that may give the focus a new home (the window's and the
// sidebar's run at high idle), before the frame in which GTK would pick one.
constexpr int settlePriority = Glib::PRIORITY_HIGH_IDLE + 10;

// How often, and how long, a parked focus looks for the page to show.
constexpr unsigned pageCheckMilliseconds = 50;
constexpr int pageChecks = 200;

bool hasOpenPopover(GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        if ((GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child)) || hasOpenPopover(child))
            return true;
    return false;
}

bool isTab(guint keyval) {
    return keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_KP_Tab;
}

// The engine's web view holding `widget`, if any.
GtkWidget* pageHolding(GtkWidget* widget) {
    static const GType type = g_type_from_name("WebKitWebView");
    return widget && type ? gtk_widget_get_ancestor(widget, type) : nullptr;
}

bool inPopover(GtkWidget* widget) {
    return widget && gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER);
}

// The menu bar or one of its items, outside the menus that hang from them.
GtkWidget* menuBarHolding(GtkWidget* focus) {
    if (!focus || inPopover(focus))
        return nullptr;
    return gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER_MENU_BAR);
}

} // namespace

WindowFocusKeeper::WindowFocusKeeper(Gtk::Window& window, Gtk::Widget& sink,
                                     std::function<Gtk::Widget*()> page)
    : window_(window), sink_(sink), page_(std::move(page)) {
    sink_.set_focusable(false);
    focusHandler_ = ScopedSignalHandler(
        window_.gobj(), g_signal_connect_swapped(
                            window_.gobj(), "notify::focus-widget",
                            G_CALLBACK(+[](WindowFocusKeeper* keeper) { keeper->focusChanged(); }), this));
    watch(gtk_window_get_focus(window_.gobj()));
    auto presses = Gtk::EventControllerLegacy::create();
    presses->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    presses->signal_event().connect(
        [this](const Glib::RefPtr<const Gdk::Event>& event) {
            if (event->get_event_type() == Gdk::Event::Type::BUTTON_PRESS)
                pressed(const_cast<GdkEvent*>(event->gobj()));
            if (event->get_event_type() == Gdk::Event::Type::KEY_PRESS)
                return tabHandledByThePage(const_cast<GdkEvent*>(event->gobj()));
            return false;
        },
        false);
    presses_ = presses;
    window_.add_controller(presses_);
}

WindowFocusKeeper::~WindowFocusKeeper() {
    window_.remove_controller(presses_);
}

void WindowFocusKeeper::windowShown() {
    if (!gtk_window_get_focus(window_.gobj()))
        placeFocus();
}

void WindowFocusKeeper::focusChanged() {
    GtkWidget* focus = gtk_window_get_focus(window_.gobj());
    // GTK forgets a focused widget that is being taken out of the window
    // before it unmaps, so its unmap below never comes.
    if (!focus && watched_)
        scheduleSettle(watched_.get());
    watch(focus);
    if (menuBarHolding(focus)) {
        // After the menu bar's own handling, which may open the next menu.
        menuBarReturn_ = Glib::signal_idle().connect([this] {
            leaveMenuBar();
            return false;
        });
    } else if (focus && !inPopover(focus) && !gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER_MENU_BAR)) {
        lastOutside_.reset(focus);
    }
    if (focus == GTK_WIDGET(sink_.gobj()))
        return;
    // The sink leaves the Tab order again once something else has the focus.
    pageWait_.disconnect();
    sink_.set_focusable(false);
}

void WindowFocusKeeper::watch(GtkWidget* widget) {
    if (widget == watched_.get())
        return;
    unmapHandler_.disconnect();
    watched_ = refGObject(widget);
    watchedInPopover_ = inPopover(widget);
    if (!widget)
        return;
    unmapHandler_ = ScopedSignalHandler(
        widget, g_signal_connect_swapped(
                    widget, "unmap",
                    G_CALLBACK(+[](WindowFocusKeeper* keeper) { keeper->scheduleSettle(nullptr); }), this));
}

void WindowFocusKeeper::scheduleSettle(GtkWidget* forgotten) {
    settleForgotten_ = refGObject(forgotten);
    settleFromPopover_ = watchedInPopover_;
    settle_ = Glib::signal_idle().connect(
        [this] {
            settleNow();
            return false;
        },
        settlePriority);
    // A frame that is due runs ahead of the idle, and at its end GTK gives the
    // focus of a widget that left to the window's first field: settle as that
    // frame begins.
    if (settleBeforeFrame_.connected())
        return;
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_.gobj())))
        settleBeforeFrame_ = ScopedSignalHandler::connect(
            clock, "before-paint",
            G_CALLBACK(+[](GdkFrameClock*, WindowFocusKeeper* keeper) { keeper->settleBeforeFrame(); }),
            this);
}

void WindowFocusKeeper::settleBeforeFrame() {
    settleBeforeFrame_.disconnect();
    // Only where a page is shown or on its way: without one, GTK's pick (the
    // first control of an onboarding step) is what the keys want. Focus let
    // go of by a widget that stays is left to the idle, after the redraws
    // that may hide it.
    if (!page_ || !page_())
        return;
    if (!gtk_window_get_focus(window_.gobj()) && settleForgotten_ &&
        gtk_widget_get_mapped(settleForgotten_.get()))
        return;
    settleNow();
}

void WindowFocusKeeper::settleNow() {
    settle_.disconnect();
    settleBeforeFrame_.disconnect();
    const auto forgotten = std::exchange(settleForgotten_, {});
    const bool fromPopover = std::exchange(settleFromPopover_, false);
    settle(forgotten.get(), fromPopover);
}

void WindowFocusKeeper::settle(GtkWidget* forgotten, bool fromPopover) {
    // GTK keeps pointing at a focused widget that has left until it picks
    // another, or forgets it; a widget that took the focus meanwhile keeps it.
    GtkWidget* focus = gtk_window_get_focus(window_.gobj());
    if (focus && gtk_widget_get_mapped(focus))
        return;
    // Focus let go of on purpose, by a widget that stays, is left alone.
    if (!focus && forgotten && gtk_widget_get_mapped(forgotten))
        return;
    // A closed popover gives the keyboard back to where it was before: the
    // control it was opened from by keys, or the page a click left it on.
    if (fromPopover && returnFocus())
        return;
    placeFocus();
}

bool WindowFocusKeeper::returnFocus() {
    GtkWidget* before = lastOutside_.get();
    if (!before || !gtk_widget_get_mapped(before) || gtk_widget_get_root(before) != GTK_ROOT(window_.gobj()))
        return false;
    refocus(before);
    return true;
}

void WindowFocusKeeper::placeFocus() {
    if (focusPage())
        return;
    sink_.set_focusable(true);
    if (!sink_.grab_focus())
        return;
    // The page may be on its way (a tab switch hosts it once it has loaded).
    pageWait_ = Glib::signal_timeout().connect(
        [this, checks = 0]() mutable {
            if (gtk_window_get_focus(window_.gobj()) != GTK_WIDGET(sink_.gobj()))
                return false;
            return !focusPage() && ++checks < pageChecks;
        },
        pageCheckMilliseconds);
}

bool WindowFocusKeeper::focusPage() {
    auto* page = page_ ? page_() : nullptr;
    return page && page->get_mapped() && focusWebViewContent(page->gobj());
}

void WindowFocusKeeper::leaveMenuBar() {
    GtkWidget* bar = menuBarHolding(gtk_window_get_focus(window_.gobj()));
    if (!bar || hasOpenPopover(bar))
        return;
    if (!returnFocus())
        placeFocus();
}

bool WindowFocusKeeper::tabHandledByThePage(GdkEvent* event) {
    // The engine hands back the Shift of Shift+Tab too, in between.
    if (gdk_key_event_is_modifier(event))
        return false;
    const guint keyval = gdk_key_event_get_keyval(event);
    const guint32 time = gdk_event_get_time(event);
    GtkWidget* page = pageHolding(gtk_window_get_focus(window_.gobj()));
    // A Tab the page has no more stops for moves the keyboard out of the web
    // view, and then the engine hands the same press back to the window,
    // which would move it on once more, past the control after the page.
    const bool movedOut = std::exchange(pageTabPending_, false) && pageTabKeyval_ == keyval &&
                          pageTabTime_ == time && page != pageTabPage_.get();
    pageTabPage_.reset(nullptr);
    if (movedOut) {
        // As the window's own Tab handling would, so the control shows it has the keyboard.
        gtk_window_set_focus_visible(window_.gobj(), TRUE);
        return true;
    }
    if (page && isTab(keyval)) {
        pageTabPending_ = true;
        pageTabKeyval_ = keyval;
        pageTabTime_ = time;
        pageTabPage_.reset(page);
    }
    return false;
}

void WindowFocusKeeper::pressed(GdkEvent* event) {
    // Presses on the window's own surface; a popover's buttons keep theirs.
    auto* native = GTK_NATIVE(window_.gobj());
    if (gdk_event_get_surface(event) != gtk_native_get_surface(native))
        return;
    double x = 0, y = 0, dx = 0, dy = 0;
    if (!gdk_event_get_position(event, &x, &y))
        return;
    gtk_native_get_surface_transform(native, &dx, &dy);
    for (GtkWidget* widget = gtk_widget_pick(GTK_WIDGET(window_.gobj()), x - dx, y - dy, GTK_PICK_DEFAULT);
         widget; widget = gtk_widget_get_parent(widget))
        if (GTK_IS_BUTTON(widget)) {
            gtk_widget_set_focus_on_click(widget, FALSE);
            return;
        }
}

} // namespace orvane::views
