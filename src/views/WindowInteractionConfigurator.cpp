#include "views/WindowInteractionConfigurator.h"

#include "platform/Localization.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gdkmm/surface.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/headerbar.h>

namespace orvane::views {

namespace {
constexpr unsigned kSaveDelayMilliseconds = 400;

} // namespace

void WindowInteractionConfigurator::configureWindowInterface(Gtk::Window& window) {
    window.set_size_request(minimumWidth, minimumHeight);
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
    auto display = window.get_display();
    Glib::RefPtr<Gdk::Monitor> monitor;
    if (display) {
        if (auto surface = window.get_surface())
            monitor = display->get_monitor_at_surface(surface);
        if (!monitor) {
            auto monitors = display->get_monitors();
            if (monitors && monitors->get_n_items() > 0)
                monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
        }
    }
    if (!monitor)
        return {minimumWidth, minimumHeight, false};
    Gdk::Rectangle area;
    monitor->get_geometry(area);
    return {std::max(area.get_width(), minimumWidth), std::max(area.get_height(), minimumHeight), false};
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
