/*
 * Turns the desktop's decoration layout into a row of window buttons, and swaps between those live
 * buttons and a still picture of them. The button row is rebuilt when the layout setting changes,
 * while the maximise icon follows the window the view is mapped in. Reveal progress and
 * suppression are stored separately and meet in apply, which decides whether the live buttons can
 * be seen and used. The picture lies over the same slot, aligned to the same side, so either can
 * stand in for the other.
 */
#include "views/sidebar/WindowControlsView.h"

#include "platform/Localization.h"
#include "views/sidebar/SidebarStyle.h"
#include "views/ui/Accessibility.h"
#include "views/ui/SymbolImage.h"

#include <gtk/gtk.h>
#include <gtkmm/settings.h>
#include <gtkmm/widgetpaintable.h>

#include <algorithm>

namespace orvane::views {

namespace {
constexpr int slotWidth = 70;
constexpr int slotHeight = 24;
constexpr int iconSize = 12;

// The window's own actions, which GTK gives every window.
struct ControlButton {
    // Serves both as the word matched against the layout setting and as the button's CSS class.
    const char* name;
    const char* symbol;
    const char* action;
    // Translated when the button is built, not here.
    const char* label;
};
constexpr ControlButton controlButtons[] = {
    {"close", "xmark", "window.close", "Close"},
    {"minimize", "minus", "window.minimize", "Minimize"},
    {"maximize", "square", "window.toggle-maximized", "Maximize"},
};
} // namespace

// "menu:minimize,close" gives nothing for the start and {"minimize", "close"} for the end. Without
// a colon the whole string belongs to the start. The order in the setting is kept.
std::vector<std::string> WindowControlsView::buttonsOnSide(const std::string& decorationLayout,
                                                           Gtk::PackType side) {
    auto colon = decorationLayout.find(':');
    std::string part =
        side == Gtk::PackType::START
            ? decorationLayout.substr(0, colon)
            : (colon == std::string::npos ? std::string() : decorationLayout.substr(colon + 1));
    std::vector<std::string> buttons;
    // The <= lets an empty part, or one ending in a comma, through for one more round with an
    // empty name, which matches no button; the missing comma then ends the loop.
    for (std::size_t from = 0; from <= part.size();) {
        auto comma = part.find(',', from);
        auto name = part.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // The window's icon and menu have no place in the sidebar.
        if (name == "close" || name == "minimize" || name == "maximize")
            buttons.push_back(name);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return buttons;
}

WindowControlsView::WindowControlsView(bool isLive, Gtk::PackType side) : side_(side) {
    set_name(side == Gtk::PackType::START ? "sidebar-window-controls" : "sidebar-window-controls-end");
    add_css_class("sidebar-window-controls");
    set_valign(Gtk::Align::CENTER);
    set_child(slot_);
    if (isLive) {
        live_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
        live_->add_css_class("window-controls");
        live_->set_valign(Gtk::Align::CENTER);
        live_->set_halign(side == Gtk::PackType::START ? Gtk::Align::START : Gtk::Align::END);
        slot_.append(*live_);
    }
    slot_.set_halign(side == Gtk::PackType::START ? Gtk::Align::START : Gtk::Align::END);
    // Runs once live_ is in place, since it fills that box; a view that is not live takes only its
    // size and visibility from it.
    fitToLayout();
    if (auto settings = Gtk::Settings::get_default())
        layoutChanged_ =
            settings->property_gtk_decoration_layout().signal_changed().connect([this] { fitToLayout(); });
    // The window to follow is looked up on each map, as the view has no root while it is being
    // built and may be mapped in another window later. Unmapping drops the handler.
    if (live_) {
        signal_map().connect([this] { followWindow(); });
        signal_unmap().connect([this] { maximizedChanged_.disconnect(); });
    }
    // The picture is only an image: clicks pass through it, and assistive technology is not told
    // of the buttons twice.
    picture_.set_can_target(false);
    picture_.set_halign(side == Gtk::PackType::START ? Gtk::Align::START : Gtk::Align::END);
    picture_.set_valign(Gtk::Align::CENTER);
    picture_.set_can_shrink(false);
    picture_.set_visible(false);
    hideFromAccessibility(picture_);
    add_overlay(picture_);
}

WindowControlsView::~WindowControlsView() {
    // The settings object outlives the view, and the connected lambda holds a bare this, so the
    // connection has to be cut here.
    layoutChanged_.disconnect();
}

void WindowControlsView::fitToLayout() {
    std::string layout;
    if (auto settings = Gtk::Settings::get_default())
        layout = settings->property_gtk_decoration_layout().get_value();
    auto buttons = buttonsOnSide(layout, side_);
    if (live_) {
        while (auto* child = live_->get_first_child())
            live_->remove(*child);
        // The old button went with the removed children. If the new layout has no maximise button,
        // the pointer stays null and showMaximized does nothing.
        maximize_ = nullptr;
        // The layout's names form the outer loop, so the buttons stand in the desktop's order
        // rather than the table's.
        for (const auto& name : buttons)
            for (const auto& control : controlButtons) {
                if (name != control.name)
                    continue;
                auto* button = Gtk::make_managed<Gtk::Button>();
                button->add_css_class(control.name);
                button->set_child(*Gtk::make_managed<SymbolImage>(control.symbol, iconSize));
                button->set_action_name(control.action);
                // Keeps the window buttons out of keyboard focus.
                button->set_can_focus(false);
                button->set_valign(Gtk::Align::CENTER);
                setAccessibleLabel(*button, tr(control.label));
                if (name == "maximize")
                    maximize_ = button;
                live_->append(*button);
            }
        // A rebuilt button starts with the plain square, so the window's current state is applied
        // again.
        showMaximized();
    }
    set_size_request(buttons.empty() ? 0 : slotWidth, slotHeight);
    slot_.set_size_request(buttons.empty() ? 0 : slotWidth, slotHeight);
    set_visible(!buttons.empty());
}

// Read through GTK's own calls: gtkmm's would wrap the root, and a closing
// window may have no C++ side left to wrap.
GtkWindow* WindowControlsView::window() {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

void WindowControlsView::followWindow() {
    // Drops the handler on the previous window before a new one is connected, so that one window
    // at most is followed.
    maximizedChanged_.disconnect();
    if (auto* followed = window())
        maximizedChanged_ = ScopedSignalHandler(
            followed, g_signal_connect_swapped(
                          followed, "notify::maximized",
                          G_CALLBACK(+[](WindowControlsView* self) { self->showMaximized(); }), this));
    // The state may have changed while the view was unmapped, when no notification was followed.
    showMaximized();
}

// A maximized window's middle button restores it.
void WindowControlsView::showMaximized() {
    if (!maximize_)
        return;
    auto* shown = window();
    const bool maximized = shown && gtk_window_is_maximized(shown);
    if (auto* image = dynamic_cast<SymbolImage*>(maximize_->get_child()))
        image->setSymbol(maximized ? "square.on.square" : "square");
    setAccessibleLabel(*maximize_, maximized ? tr("Restore") : tr("Maximize"));
}

void WindowControlsView::setRevealProgress(double progress) {
    progress_ = std::clamp(progress, 0.0, 1.0);
    apply();
}

void WindowControlsView::setSuppressed(bool suppressed) {
    suppressed_ = suppressed;
    apply();
}

bool WindowControlsView::areLiveControlsShown() const {
    return live_ && live_->get_opacity() > 0;
}

Glib::RefPtr<Gdk::Paintable> WindowControlsView::capturePicture() {
    // Without an allocated size there is nothing to picture, so the result is empty and
    // showPicture hides the slot's picture.
    if (!live_ || live_->get_width() <= 0 || live_->get_height() <= 0)
        return {};
    auto paintable = Gtk::WidgetPaintable::create(*live_);
    return std::const_pointer_cast<Gdk::Paintable>(paintable->get_current_image());
}

void WindowControlsView::showPicture(const Glib::RefPtr<Gdk::Paintable>& picture) {
    picture_.set_paintable(picture);
    picture_.set_visible(bool(picture));
}

// Progress 0.5 shows the picture with the live buttons transparent; progress 1 clears the picture
// and brings them back. While suppressed, the live buttons are off at any progress and the picture
// is left as it is, so one set through showPicture stays.
void WindowControlsView::apply() {
    if (!live_)
        return;
    double effective = suppressed_ ? 0 : progress_;
    // Part-way through the slide a picture moves with the sidebar; taken
    // before the live buttons turn transparent.
    bool sliding = !suppressed_ && progress_ > hiddenBelow && progress_ < fullyRevealed;
    // The picture is taken on the first step of a slide; later steps find it visible and keep it.
    if (sliding && !picture_.get_visible())
        showPicture(capturePicture());
    else if (!sliding && !suppressed_)
        showPicture({});
    bool shown = effective >= fullyRevealed;
    live_->set_opacity(shown ? 1 : 0);
    // Opacity alone would leave invisible buttons that still take clicks, so input is switched
    // along with it.
    live_->set_can_target(shown);
    live_->set_sensitive(shown);
    live_->set_can_focus(shown);
}

} // namespace orvane::views
