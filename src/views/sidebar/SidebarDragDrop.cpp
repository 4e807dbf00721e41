/*
 * Carries a tab drag from the press to its end. Widgets are tagged with a tab id; the controller
 * looks the tag up under the pointer in `prepare`, hands the id to the store in `began`, and has
 * the store finish the drag after `ended`. Drop targets read the dragged tab from the store rather
 * than from the dropped data, so the store is what joins the two sides.
 */
#include "views/sidebar/SidebarDragDrop.h"

#include "stores/BrowserStore.h"
#include "views/sidebar/TabDragGhost.h"

#include <gdkmm/contentprovider.h>
#include <glibmm/main.h>
#include <gtkmm/dragicon.h>
#include <gtkmm/droptarget.h>

#include <algorithm>

namespace orvane::views {

namespace {

constexpr const char* tabIDKey = "orvane-drag-tab-id";
constexpr int cardWidth = 168;
constexpr int cardHeight = 112;

} // namespace

void setTabDragSource(Gtk::Widget& widget, const Uuid& tabID) {
    // The widget owns a copy of the id text; GObject frees it with the widget, or when a second
    // call puts another id in its place.
    g_object_set_data_full(G_OBJECT(widget.gobj()), tabIDKey, g_strdup(tabID.string().c_str()), g_free);
}

std::optional<Uuid> tabDragSourceAt(Gtk::Widget& root, double x, double y) {
    for (auto* widget = root.pick(x, y, Gtk::PickFlags::DEFAULT); widget && widget != &root;
         widget = widget->get_parent()) {
        // The walk goes from the innermost widget outwards, so the nearest tag wins; a tag on the
        // root itself is not looked at.
        if (auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget->gobj()), tabIDKey)))
            return Uuid::parse(id);
    }
    return std::nullopt;
}

TabDragController::TabDragController(Gtk::Widget& root, BrowserStore& store) : root_(root), store_(store) {
    source_ = Gtk::DragSource::create();
    source_->set_actions(Gdk::DragAction::MOVE);
    // Ahead of the rows' own click handling; a press without a drag still
    // reaches them.
    source_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    source_->signal_prepare().connect([this](double x, double y) { return prepare(x, y); }, false);
    source_->signal_drag_begin().connect([this](const Glib::RefPtr<Gdk::Drag>& drag) { began(drag); });
    source_->signal_drag_end().connect([this](const Glib::RefPtr<Gdk::Drag>&, bool) { ended(); });
    // GTK follows a cancel with the end signal, so `ended` runs twice for a cancelled drag; its
    // second run finds no id and does nothing.
    source_->signal_drag_cancel().connect(
        [this](const Glib::RefPtr<Gdk::Drag>&, Gdk::DragCancelReason) {
            ended();
            return false; // the card slides back
        },
        false);
    root_.add_controller(source_);
}

TabDragController::~TabDragController() {
    // The pending timeout captures `this` and must not fire after the controller is gone.
    endCheck_.disconnect();
}

Glib::RefPtr<Gdk::ContentProvider> TabDragController::prepare(double x, double y) {
    // Cleared first, so that a refused press leaves no id for `began` to pick up. An empty
    // provider tells GTK not to start a drag.
    pendingTabID_.reset();
    auto id = tabDragSourceAt(root_, x, y);
    if (!id || store_.draggedTabID() || store_.isNewTabPaletteActive())
        return {};
    const auto& tabs = store_.tabs();
    // A widget's tag can name a tab that the store no longer lists.
    if (std::none_of(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == *id; }))
        return {};
    pendingTabID_ = id;
    Glib::Value<Glib::ustring> text;
    text.init(text.value_type());
    text.set(id->string());
    auto bytes = Glib::Bytes::create(id->string().data(), id->string().size());
    std::vector<Glib::RefPtr<Gdk::ContentProvider>> providers{
        Gdk::ContentProvider::create(text), Gdk::ContentProvider::create(tabDragMimeType, bytes)};
    return Gdk::ContentProvider::create(providers);
}

void TabDragController::began(const Glib::RefPtr<Gdk::Drag>& drag) {
    if (!pendingTabID_)
        return;
    const auto& tabs = store_.tabs();
    auto tab =
        std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& t) { return t.id == *pendingTabID_; });
    // The tab is looked up anew, as it may have gone since `prepare`; `draggedTabID_` then stays
    // empty and `ended` leaves the store alone.
    if (tab == tabs.end())
        return;
    // A drop may finish a drag while its timeout still waits. Were the same tab dragged again
    // within those 450 ms, the old timeout would match its id and cut the new drag short.
    endCheck_.disconnect();
    draggedTabID_ = pendingTabID_;
    // The card hangs centred below the pointer, its top 14 points under it.
    auto* ghost = Gtk::make_managed<TabDragGhost>(*tab, cardWidth, cardHeight);
    Gtk::DragIcon::get_for_drag(drag)->set_child(*ghost);
    drag->set_hotspot(cardWidth / 2, -14);
    store_.beginTabDrag(*draggedTabID_);
}

void TabDragController::ended() {
    auto id = std::exchange(draggedTabID_, std::nullopt);
    pendingTabID_.reset();
    if (!id)
        return;
    store_.setTabDragButtonPressed(false);
    endCheck_.disconnect();
    endCheck_ = Glib::signal_timeout().connect(
        [this, tabID = *id] {
            // The id is compared so that a drag already finished, or one of another tab, is left
            // as it is.
            if (store_.draggedTabID() == tabID)
                store_.finishTabDrag();
            return false;
        },
        450);
}

void attachTabDropTarget(Gtk::Widget& widget, BrowserStore& store,
                         std::function<SidebarTabDropTarget()> target) {
    auto drop = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE);
    auto* s = &store;
    // The store's state decides here, not the offered data; the string type only matches the plain
    // text that `prepare` provides. The store is captured by pointer and must outlive the widget.
    drop->signal_accept().connect(
        [s](const Glib::RefPtr<Gdk::Drop>&) { return SidebarTabDropTarget::accepts(*s); }, false);
    auto hover = [s, target](double x, double y) {
        target().hover(*s, x, y);
        return Gdk::DragAction::MOVE;
    };
    drop->signal_enter().connect(hover, false);
    drop->signal_motion().connect(hover, false);
    drop->signal_leave().connect([s, target] { target().leave(*s); });
    drop->signal_drop().connect(
        [s, target](const Glib::ValueBase&, double x, double y) { return target().drop(*s, x, y); }, false);
    widget.add_controller(drop);
}

void attachSpaceButtonDropTarget(Gtk::Widget& button, BrowserStore& store, const Uuid& spaceID) {
    attachTabDropTarget(button, store, [spaceID] { return SidebarTabDropTarget::spaceButton(spaceID); });
}

} // namespace orvane::views
