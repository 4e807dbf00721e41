#include "views/WindowInteractionConfigurator.h"

#include "platform/Localization.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gdkmm/surface.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/headerbar.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <algorithm>

namespace orvane::views {

namespace {
constexpr unsigned kSaveDelayMilliseconds = 400;

// The window's monitor, or the first one before the window is shown.
Glib::RefPtr<Gdk::Monitor> monitorOf(Gtk::Window& window) {
    auto display = window.get_display();
    if (!display)
        return {};
    Glib::RefPtr<Gdk::Monitor> monitor;
    if (auto surface = window.get_surface())
        monitor = display->get_monitor_at_surface(surface);
    if (!monitor) {
        auto monitors = display->get_monitors();
        if (monitors && monitors->get_n_items() > 0)
            monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
    }
    return monitor;
}

// What a window may cover of the monitor: on X11 without the desktop's panels.
std::optional<Gdk::Rectangle> usableArea(Gtk::Window& window) {
    auto monitor = monitorOf(window);
    if (!monitor)
        return std::nullopt;
    Gdk::Rectangle area;
    monitor->get_geometry(area);
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_MONITOR(monitor->gobj())) {
        GdkRectangle workarea{};
        gdk_x11_monitor_get_workarea(monitor->gobj(), &workarea);
        if (workarea.width > 0 && workarea.height > 0)
            area = Gdk::Rectangle(&workarea);
    }
#endif
    if (area.get_width() <= 0 || area.get_height() <= 0)
        return std::nullopt;
    return area;
}

} // namespace

void WindowInteractionConfigurator::configureWindowInterface(Gtk::Window& window) {
    // A screen smaller than the usual minimum (a netbook's 1024 × 600) must
    // still hold the whole window.
    int width = minimumWidth, height = minimumHeight;
    if (auto area = usableArea(window)) {
        width = std::min(width, area->get_width());
        height = std::min(height, area->get_height());
    }
    window.set_size_request(width, height);
    // No title in the title bar; the window's own contents run right below it.
    if (!window.get_titlebar()) {
        auto* bar = Gtk::make_managed<Gtk::HeaderBar>();
        bar->set_title_widget(*Gtk::make_managed<Gtk::Box>());
        bar->add_css_class("flat");
        bar->set_name("OrvaneWindowControlsAlignment");
        window.set_titlebar(*bar);
    }
}

SavedWindowFrame WindowInteractionConfigurator::initialWindowFrame(Gtk::Window& window) {
    auto area = usableArea(window);
    if (!area)
        return {minimumWidth, minimumHeight, false};
    return {area->get_width(), area->get_height(), false};
}

void WindowInteractionConfigurator::configure(Gtk::Window* window, const std::string& autosaveName,
                                              bool isPrivate) {
    if (!window)
        return;
    configureWindowInterface(*window);
    if (isPrivate)
        window->set_title(tr("Private Browsing"));
    if (configuredWindow_ == window && configuredAutosaveName_ == autosaveName)
        return;
    watches_.release();
    configuredWindow_ = window;
    configuredAutosaveName_ = autosaveName;
    isPrivate_ = isPrivate;

    std::optional<SavedWindowFrame> saved;
    if (!isPrivate)
        saved = WindowFrameAutosave::load(autosaveName);
    SavedWindowFrame frame = saved.value_or(initialWindowFrame(*window));
    // A frame saved on a larger monitor fits this one: GTK bounds it by the
    // monitor only once it has the monitor's work area, which a start may come before.
    if (auto area = usableArea(*window)) {
        frame.width = std::min(frame.width, area->get_width());
        frame.height = std::min(frame.height, area->get_height());
    }
    window->set_default_size(frame.width, frame.height);
    if (frame.maximized)
        window->maximize();
    if (!isPrivate)
        watch(*window);
}

void WindowInteractionConfigurator::watch(Gtk::Window& window) {
    watches_ += window.property_default_width().signal_changed().connect([this] { scheduleSave(); });
    watches_ += window.property_default_height().signal_changed().connect([this] { scheduleSave(); });
    watches_ += window.property_maximized().signal_changed().connect([this] { scheduleSave(); });
    watches_ += window.signal_destroy().connect([this] {
        pendingSave_.disconnect();
        configuredWindow_ = nullptr;
    });
}

void WindowInteractionConfigurator::scheduleSave() {
    // Resizing reports every step; write once it settles.
    pendingSave_ = Glib::signal_timeout().connect(
        [this] {
            saveFrame();
            return false;
        },
        kSaveDelayMilliseconds);
}

void WindowInteractionConfigurator::saveFrame() {
    pendingSave_.disconnect();
    if (!configuredWindow_ || isPrivate_ || !configuredAutosaveName_)
        return;
    int width = 0, height = 0;
    configuredWindow_->get_default_size(width, height);
    if (width <= 0 || height <= 0)
        return;
    WindowFrameAutosave::save(*configuredAutosaveName_, {width, height, configuredWindow_->is_maximized()});
}

} // namespace orvane::views
