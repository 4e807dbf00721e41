/*
 * Turns a press on a marked widget into a drag of its tab, and lets other widgets take that tab
 * when it is dropped. A controller remembers the marked tab at the press, starts a GDK drag once
 * the pointer has moved far enough, tells TabDragModel about it, and cleans up when the drag
 * finishes or is cancelled. The drop side asks the model what is dragged and leaves its result in
 * lastDropPerformed, which the controller reads when the drag ends. This process-wide state ties
 * the two sides together, so it must be reset for a new drag and written before a drop is
 * finished.
 */
#include "views/sidebar/TabDragController.h"

#include "stores/BrowserStore.h"
#include "stores/CommandPaletteModel.h"
#include "stores/TabDragModel.h"
#include "views/InterfaceStyle.h"
#include "views/sidebar/TabDragGhost.h"

#include <gdkmm/contentprovider.h>
#include <gdkmm/surface.h>
#include <glibmm/main.h>
#include <gtkmm/dragicon.h>
#include <gtkmm/droptargetasync.h>
#include <gtkmm/native.h>

#ifdef GDK_WINDOWING_X11
#include <X11/extensions/XInput2.h>
#include <gdk/x11/gdkx.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvane::views {

namespace {

constexpr const char* tabIDKey = "orvane-drag-tab-id";
constexpr int cardWidth = 168;
constexpr int cardHeight = 112;

// One tab drag at a time in the process: the pointer carries it. Whether
// the drop was taken is known only to the target, and a refused drop is the
// only one whose card slides back.
std::optional<bool> lastDropPerformed;
// Set when a drag begins. A controller clears it only while it still equals its own drag_, so that
// one sidebar cannot drop another's drag.
Glib::RefPtr<Gdk::Drag> carriedDrag;

// The pointer event the innermost drop target has already answered.
GdkEvent* answeredEvent = nullptr;

// Returns true to the first target that asks about an event and false to those asking after it.
// The reference kept on the answered event stops its address being reused by a later event, which
// would then look already answered. A call outside event handling counts as first.
bool answerFirst(Gtk::EventController& controller) {
    GdkEvent* event = gtk_event_controller_get_current_event(controller.gobj());
    if (!event)
        return true;
    if (event == answeredEvent)
        return false;
    if (answeredEvent)
        gdk_event_unref(answeredEvent);
    answeredEvent = gdk_event_ref(event);
    return true;
}

#ifdef GDK_WINDOWING_X11
// GDK grabs Escape on the root window for the drag but drops the key event
// itself, as it belongs to no surface of the program: the drag would go on.
gboolean cancelDragOnEscape(GdkX11Display* display, const XEvent* event, gpointer drag) {
    if (event->type != GenericEvent || event->xcookie.evtype != XI_KeyPress || !event->xcookie.data)
        return false;
    const auto* key = static_cast<const XIDeviceEvent*>(event->xcookie.data);
    GdkKeymapKey* keys = nullptr;
    int count = 0;
    bool escape = false;
    // The raw event carries a keycode, not a key name, and Escape may be mapped to several, so
    // each is compared. The array belongs to the caller and is freed here.
    if (gdk_display_map_keyval(GDK_DISPLAY(display), GDK_KEY_Escape, &keys, &count)) {
        escape = std::any_of(keys, keys + count,
                             [&](const GdkKeymapKey& k) { return int(k.keycode) == key->detail; });
        g_free(keys);
    }
    if (!escape)
        return false;
    // Emitting the drag's own cancel signal takes the same way out as other cancels, through
    // ended(false).
    g_signal_emit_by_name(drag, "cancel", GDK_DRAG_CANCEL_USER_CANCELLED);
    return true;
}
#endif

} // namespace

void setTabDragSource(Gtk::Widget& widget, const Uuid& tabID) {
    // The widget owns this copy of the id; g_free runs when the mark is replaced or the widget
    // goes away.
    g_object_set_data_full(G_OBJECT(widget.gobj()), tabIDKey, g_strdup(tabID.string().c_str()), g_free);
}

std::optional<Uuid> tabDragSourceAt(Gtk::Widget& root, double x, double y) {
    // Climbs from the deepest widget under the point, so the nearest mark wins. The root itself is
    // not checked.
    for (auto* widget = root.pick(x, y, Gtk::PickFlags::DEFAULT); widget && widget != &root;
         widget = widget->get_parent()) {
        if (auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget->gobj()), tabIDKey)))
            return Uuid::parse(id);
    }
    return std::nullopt;
}

bool TabDragController::passesThreshold(double dx, double dy) {
    // Straight-line distance: a move of 3 by 3 is about 4.24 and starts a drag, while 2 by 3 is
    // about 3.6 and does not.
    return std::hypot(dx, dy) >= threshold;
}

Glib::RefPtr<Gdk::Drag> TabDragController::dragInProgress() {
    return carriedDrag;
}

TabDragController::TabDragController(Gtk::Widget& root, TabDragModel& tabDrag,
                                     const CommandPaletteModel& palette)
    : root_(root), tabDrag_(tabDrag), palette_(palette) {
    gesture_ = Gtk::GestureDrag::create();
    gesture_->set_button(GDK_BUTTON_PRIMARY);
    // Ahead of the rows' own click handling; a press without a drag still
    // reaches them.
    gesture_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    gesture_->signal_drag_begin().connect([this](double x, double y) { pressed(x, y); });
    gesture_->signal_drag_update().connect([this](double dx, double dy) { moved(dx, dy); });
    gesture_->signal_drag_end().connect([this](double, double) { pendingTabID_.reset(); });
    root_.add_controller(gesture_);
}

TabDragController::~TabDragController() {
    if (drag_ && carriedDrag == drag_)
        carriedDrag.reset();
    // The timer and the drag's signals capture this, so they must be cut before the controller is
    // gone.
    endCheck_.disconnect();
    for (auto& connection : dragSignals_)
        connection.disconnect();
}

void TabDragController::pressed(double x, double y) {
    // Looked up at the press rather than at the threshold, as the pointer may be over a
    // neighbouring row by then.
    pendingTabID_ = tabDragSourceAt(root_, x, y);
}

void TabDragController::moved(double dx, double dy) {
    if (!pendingTabID_ || !passesThreshold(dx, dy))
        return;
    if (begin(dx, dy)) {
        // The press is the drag's now: the row under it gets no click.
        gesture_->set_state(Gtk::EventSequenceState::CLAIMED);
        gesture_->reset();
    }
}

bool TabDragController::begin(double dx, double dy) {
    // Needs a pending id, which moved has checked. Taking it out here means a refused start is not
    // tried again on the next move of the same press.
    const Uuid id = *std::exchange(pendingTabID_, std::nullopt);
    if (tabDrag_.draggedTabID() || palette_.isNewTabPaletteActive())
        return false;
    const auto& tabs = tabDrag_.store().tabs();
    auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == id; });
    if (tab == tabs.end())
        return false;
    auto* native = root_.get_native();
    auto device = gesture_->get_device();
    auto surface = native ? native->get_surface() : Glib::RefPtr<Gdk::Surface>();
    if (!surface || !device)
        return false;
    auto drag = surface->drag_begin_from_point(device, content(id), Gdk::DragAction::MOVE, dx, dy);
    if (!drag)
        return false;
    // A timer from the previous drag may still be waiting. If the same tab is dragged again within
    // 450 ms, its id would match and the old timer would finish the new drag.
    endCheck_.disconnect();
    drag_ = drag;
    carriedDrag = drag;
    draggedTabID_ = id;
    // The card hangs centred below the pointer, its top 14 points under it.
    auto* ghost = Gtk::make_managed<TabDragGhost>(*tab, cardWidth, cardHeight);
    auto* icon = Gtk::DragIcon::get_for_drag(drag);
    // The icon is a surface of its own, outside the window and its scheme.
    InterfaceStyle::followScheme(*icon, root_);
    icon->set_child(*ghost);
    drag->set_hotspot(cardWidth / 2, -14);
    dragSignals_.push_back(
        drag->signal_dnd_finished().connect([this] { ended(lastDropPerformed.value_or(false)); }));
    dragSignals_.push_back(drag->signal_cancel().connect([this](Gdk::DragCancelReason) { ended(false); }));
    watchEscape(drag);
    // Forgets the previous drag's result; a drag that ends without any target's answer then counts
    // as refused.
    lastDropPerformed.reset();
    // The model hears of the drag only after every early return, so a failed start leaves it
    // untouched.
    tabDrag_.beginTabDrag(id);
    return true;
}

Glib::RefPtr<Gdk::ContentProvider> TabDragController::content(const Uuid& tabID) const {
    // Only the private type: as plain text the id would drop into any text
    // field it passes over, here or in another program.
    auto bytes = Glib::Bytes::create(tabID.string().data(), tabID.string().size());
    return Gdk::ContentProvider::create(tabDragMimeType, bytes);
}

void TabDragController::watchEscape([[maybe_unused]] const Glib::RefPtr<Gdk::Drag>& drag) {
#ifdef GDK_WINDOWING_X11
    auto* display = drag->get_display()->gobj();
    if (GDK_IS_X11_DISPLAY(display))
        escapeWatch_ =
            ScopedSignalHandler::connect(display, "xevent", G_CALLBACK(cancelDragOnEscape), drag->gobj());
#endif
}

void TabDragController::ended(bool performed) {
    // Later calls for the same drag find drag_ and draggedTabID_ already empty and change nothing,
    // so a cancel and a finish cannot both be acted on.
    escapeWatch_.disconnect();
    for (auto& connection : dragSignals_)
        connection.disconnect();
    dragSignals_.clear();
    // A refused or cancelled drop slides the card back.
    if (auto drag = std::exchange(drag_, {})) {
        if (carriedDrag == drag)
            carriedDrag.reset();
        drag->drag_drop_done(performed);
    }
    auto id = std::exchange(draggedTabID_, std::nullopt);
    if (!id)
        return;
    tabDrag_.setTabDragButtonPressed(false);
    endCheck_.disconnect();
    endCheck_ = Glib::signal_timeout().connect(
        [this, tabID = *id] {
            // The id is compared because a target may have finished this drag and another tab's
            // drag may have begun during the wait.
            if (tabDrag_.draggedTabID() == tabID)
                tabDrag_.finishTabDrag();
            return false;
        },
        450);
}

void attachTabDropHandlers(Gtk::Widget& widget, const TabDragModel& tabDrag, TabDropHandlers handlers) {
    auto target =
        Gtk::DropTargetAsync::create(Gdk::ContentFormats::create(tabDragMimeType), Gdk::DragAction::MOVE);
    auto* controller = target.get();
    const auto* s = &tabDrag;
    target->signal_accept().connect(
        [s](const Glib::RefPtr<Gdk::Drop>&) { return SidebarTabDropTarget::accepts(*s); }, false);
    auto hover = [controller, hover = handlers.hover](const Glib::RefPtr<Gdk::Drop>&, double x, double y) {
        // An outer target still answers MOVE but skips its own hover, which could otherwise
        // overwrite what the inner one has just shown.
        if (!answerFirst(*controller))
            return Gdk::DragAction::MOVE;
        return hover(x, y);
    };
    target->signal_drag_enter().connect(hover, false);
    target->signal_drag_motion().connect(hover, false);
    // Leaving is not filtered by answerFirst, so an outer target can clear its own state too.
    target->signal_drag_leave().connect([leave = handlers.leave](const Glib::RefPtr<Gdk::Drop>&) { leave(); },
                                        false);
    target->signal_drop().connect(
        [controller, drop = handlers.drop](const Glib::RefPtr<Gdk::Drop>& gdkDrop, double x, double y) {
            // The inner target has already finished this drop; an outer one must not finish it a
            // second time.
            if (!answerFirst(*controller))
                return false;
            const bool performed = drop(x, y);
            // Stored before finish, because finishing is what leads to the source's finished
            // signal, where this value is read. An action of 0 reports the drop as refused.
            lastDropPerformed = performed;
            gdkDrop->finish(performed ? Gdk::DragAction::MOVE : Gdk::DragAction(0));
            return true;
        },
        false);
    widget.add_controller(target);
}

void attachTabDropTarget(Gtk::Widget& widget, TabDragModel& tabDrag,
                         std::function<SidebarTabDropTarget()> target) {
    // The handlers keep this address, so the model must outlive the widget's drop controller.
    auto* s = &tabDrag;
    // One copy for the three handlers.
    auto shared = std::make_shared<const std::function<SidebarTabDropTarget()>>(std::move(target));
    attachTabDropHandlers(widget, tabDrag,
                          {
                              .hover =
                                  [s, shared](double x, double y) {
                                      (*shared)().hover(*s, x, y);
                                      return Gdk::DragAction::MOVE;
                                  },
                              .leave = [s, shared] { (*shared)().leave(*s); },
                              .drop = [s, shared](double x, double y) { return (*shared)().drop(*s, x, y); },
                          });
}

void attachSpaceButtonDropTarget(Gtk::Widget& button, TabDragModel& tabDrag, const Uuid& spaceID) {
    // The id is captured by value, so the caller's reference need not last beyond this call.
    attachTabDropTarget(button, tabDrag, [spaceID] { return SidebarTabDropTarget::spaceButton(spaceID); });
}

} // namespace orvane::views
