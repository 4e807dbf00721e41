/*
 * Shows a popover with a title and key caps for hovered controls. The shortcutTooltip overloads
 * attach handlers that register a control while it is mapped and report the pointer entering and
 * leaving. The shared controller passes these on to a tracker, which decides when to call back
 * into show() and hide(). Controls are known to the tracker by ids, stored both on the widget and
 * in the anchors_ map, so a late callback for a removed control finds nothing instead of a
 * dangling widget.
 */
#include "views/ui/ShortcutTooltipController.h"

#include "models/ShortcutKeyCaps.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ShellOverlayStyle.h"
#include "views/ui/ShortcutTooltipView.h"
#include "views/ui/Tooltip.h"

#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/window.h>

namespace orvane::views {

namespace {
constexpr const char* kAnchorIDKey = "orvane-shortcut-tooltip-anchor";
constexpr const char* kWatchedWindowKey = "orvane-shortcut-tooltip-watched";
constexpr int kGap = 6;
} // namespace

ShortcutTooltipController& ShortcutTooltipController::shared() {
    // Never deleted, so the pointer captured by the window event handlers stays valid until the
    // process ends.
    static auto* instance = new ShortcutTooltipController(Scheduler::mainLoop());
    return *instance;
}

ShortcutTooltipController::ShortcutTooltipController(std::shared_ptr<Scheduler> scheduler)
    : tracker_(std::move(scheduler), {[this](ShortcutTooltipTracker::AnchorID id, const Content& content) {
                                          return show(id, content);
                                      },
                                      [this] { hide(); }}) {}

ShortcutTooltipController::~ShortcutTooltipController() {
    hide();
    // Widgets may outlive the controller, so they must not keep ids that no longer mean anything.
    for (auto& [id, anchor] : anchors_)
        g_object_set_data(G_OBJECT(anchor.widget->gobj()), kAnchorIDKey, nullptr);
}

std::optional<ShortcutTooltipTracker::AnchorID> ShortcutTooltipController::idOf(Gtk::Widget& anchor) const {
    auto id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(anchor.gobj()), kAnchorIDKey));
    // Zero is what a widget without the key yields. An id missing from anchors_ counts as
    // unregistered too.
    if (id == 0 || !anchors_.count(id))
        return std::nullopt;
    return id;
}

void ShortcutTooltipController::registerAnchor(Gtk::Widget& anchor, std::function<Content()> content) {
    // Registering again keeps the id and only replaces the content.
    if (auto id = idOf(anchor)) {
        anchors_[*id].content = std::move(content);
        return;
    }
    auto id = nextID_++;
    // Holds a bare pointer, so a widget must be unregistered before it is destroyed; attach() does
    // this on unmap.
    anchors_[id] = Anchor{&anchor, std::move(content)};
    g_object_set_data(G_OBJECT(anchor.gobj()), kAnchorIDKey, GSIZE_TO_POINTER(id));
    watchWindow(anchor);
}

void ShortcutTooltipController::unregisterAnchor(Gtk::Widget& anchor) {
    auto id = idOf(anchor);
    if (!id)
        return;
    // Comes before the erase, so that anything the tracker calls back during removal can still
    // resolve the id.
    tracker_.anchorRemoved(*id);
    anchors_.erase(*id);
    g_object_set_data(G_OBJECT(anchor.gobj()), kAnchorIDKey, nullptr);
}

void ShortcutTooltipController::pointerEntered(Gtk::Widget& anchor) {
    auto id = idOf(anchor);
    if (!id)
        return;
    // Captures the id and not the widget: the content is looked up when the tracker asks, and an
    // anchor removed by then yields empty content.
    tracker_.pointerMoved(*id, [this, id = *id] {
        auto it = anchors_.find(id);
        return it != anchors_.end() && it->second.content ? it->second.content() : Content{};
    });
}

void ShortcutTooltipController::pointerLeft(Gtk::Widget& anchor) {
    // When the pointer has already entered another anchor, a late leave from the old one must not
    // cancel the new hover.
    if (auto id = idOf(anchor); id && tracker_.hoveredAnchor() == id)
        tracker_.pointerMoved(std::nullopt);
}

// Clicks, keys and scrolling anywhere in the window hide a shown tooltip; the
// tracker ignores them while none is shown.
void ShortcutTooltipController::watchWindow(Gtk::Widget& anchor) {
    auto* window = dynamic_cast<Gtk::Window*>(anchor.get_root());
    // The mark on the window keeps it to one controller, however many anchors it holds.
    if (!window || g_object_get_data(G_OBJECT(window->gobj()), kWatchedWindowKey))
        return;
    g_object_set_data(G_OBJECT(window->gobj()), kWatchedWindowKey, GINT_TO_POINTER(1));
    auto legacy = Gtk::EventControllerLegacy::create();
    legacy->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    legacy->signal_event().connect(
        [this](const Glib::RefPtr<const Gdk::Event>& event) {
            switch (event->get_event_type()) {
            case Gdk::Event::Type::BUTTON_PRESS:
            case Gdk::Event::Type::KEY_PRESS:
            case Gdk::Event::Type::SCROLL:
                userInteracted();
                break;
            default:
                break;
            }
            // The event is only observed; returning false lets it go on to the window's widgets.
            return false;
        },
        false);
    window->add_controller(legacy);
}

bool ShortcutTooltipController::show(ShortcutTooltipTracker::AnchorID id, const Content& content) {
    auto it = anchors_.find(id);
    if (it == anchors_.end())
        return false;
    Gtk::Widget& anchor = *it->second.widget;
    auto* window = dynamic_cast<Gtk::Window*>(anchor.get_root());
    // The control may have been hidden or moved out of its window since the pointer entered. False
    // tells the tracker that nothing was shown.
    if (!window || !window->is_visible() || !anchor.get_mapped())
        return false;
    installShellOverlayStyle();
    panel_ = std::make_unique<Gtk::Popover>();
    panel_->add_css_class("orvane-shortcut-tooltip");
    // An autohiding popover would grab input and take the keyboard focus. Together with the
    // targeting and focus settings below, this leaves clicks and keys with the window.
    panel_->set_autohide(false);
    panel_->set_has_arrow(false);
    panel_->set_can_target(false);
    panel_->set_can_focus(false);
    panel_->set_position(Gtk::PositionType::BOTTOM);
    panel_->set_offset(0, kGap);
    panel_->set_child(*Gtk::make_managed<ShortcutTooltipView>(content.title, content.keys));
    panel_->set_parent(anchor);
    panel_->popup();
    return true;
}

void ShortcutTooltipController::hide() {
    if (!panel_)
        return;
    panel_->popdown();
    // A popover attached with set_parent() is not removed by its parent, so it has to be
    // unparented before it is released.
    panel_->unparent();
    panel_.reset();
}

namespace {

// The handlers capture the control by reference, which holds because they hang on its own signals
// and on a controller it owns.
void attach(Gtk::Widget& control, std::function<ShortcutTooltipController::Content()> content) {
    // A control that is already mapped will not emit "map" until it is next shown, so it is
    // registered now.
    if (control.get_mapped())
        ShortcutTooltipController::shared().registerAnchor(control, content);
    control.signal_map().connect(
        [&control, content] { ShortcutTooltipController::shared().registerAnchor(control, content); });
    control.signal_unmap().connect(
        [&control] { ShortcutTooltipController::shared().unregisterAnchor(control); });
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect(
        [&control](double, double) { ShortcutTooltipController::shared().pointerEntered(control); });
    motion->signal_leave().connect([&control] { ShortcutTooltipController::shared().pointerLeft(control); });
    control.add_controller(motion);
}

void attach(Gtk::Widget& control, const std::string& title,
            std::function<std::vector<std::string>()> keyCaps) {
    setAccessibleLabel(control, title);
    // The key caps are computed each time the content is asked for, while the title is fixed here.
    attach(control, [title, keyCaps] { return ShortcutTooltipController::Content{title, keyCaps()}; });
}

} // namespace

void shortcutTooltip(Gtk::Widget& control, const std::string& title, std::vector<std::string> keys) {
    // Without keys there is nothing to draw as caps, so the control gets a plain tooltip.
    if (keys.empty()) {
        setTooltip(control, title);
        return;
    }
    attach(control, title, [keys = std::move(keys)] { return keys; });
}

void shortcutTooltip(Gtk::Widget& control, const std::string& title,
                     std::function<std::vector<std::string>()> keyCaps) {
    if (!keyCaps) {
        setTooltip(control, title);
        return;
    }
    attach(control, title, std::move(keyCaps));
}

// The shortcut is copied but the preferences are held by reference, so they must outlive the
// control.
void shortcutTooltip(Gtk::Widget& control, const std::string& title, const ShortcutDefinition& shortcut,
                     const Preferences& preferences) {
    // Read when shown: the shortcut may have been changed in Settings since.
    attach(control, title,
           [shortcut, &preferences] { return ShortcutKeyCaps::current(shortcut, preferences); });
}

// Sets no accessible label, unlike the titled attach(): the title is known only once the content
// is asked for.
void shortcutTooltip(Gtk::Widget& control, std::function<ShortcutTooltipController::Content()> content) {
    attach(control, std::move(content));
}

} // namespace orvane::views
