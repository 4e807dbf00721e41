#pragma once

#include "models/ColorScheme.h"

#include <gdkmm/display.h>
#include <gdkmm/rgba.h>
#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <string>

namespace orvane::views {

// The named colours of the interface ("@orvane_sidebarText" and so on), with
// stronger variants while a high-contrast theme is in use. AppColor's names
// ("@orvane_accent", "@orvane_danger", "@orvane_selectedFill",
// "@orvane_focusRing") are among them.
//
// Each window's chrome takes the colours of its own light or dark scheme, set
// on its root with `applyScheme`. The GTK theme's colours cannot be used: the
// website appearance turns GTK's process-wide dark preference on and off, and
// with it every theme colour, whatever scheme a window has.
class InterfaceStyle {
public:
    // Installs the colours and the widget look of both schemes for the
    // display and follows theme changes; while no compositor runs, popovers
    // are drawn opaque (square, no shadow, no arrow). Later calls do nothing.
    static void install(const Glib::RefPtr<Gdk::Display>& display);

    // Adds a chrome style sheet written with the "@orvane_" names: its rules
    // hold inside every window, each in the colours of the window's scheme.
    static void addStyleSheet(const Glib::RefPtr<Gdk::Display>& display, const std::string& sheet);
    static void addStyleSheetResource(const Glib::RefPtr<Gdk::Display>& display, const std::string& path);
    // The same for the default display, once for each sheet (or resource
    // path): views call these every time they are made.
    static void addStyleSheetOnce(const std::string& sheet);
    static void addStyleSheetResourceOnce(const std::string& path);

    // Gives the root window of `widget` the colours of `scheme`; its dialogs
    // (the windows transient for it, GTK's own choosers aside) take them too.
    static void applyScheme(Gtk::Widget& widget, ColorScheme scheme);
    // A surface of its own outside every window (a drag icon) takes the
    // scheme of the window `source` is in: the style sheets' rules hold only
    // under a scheme's class.
    static void followScheme(Gtk::Widget& surface, const Gtk::Widget& source);
    static const char* schemeClass(ColorScheme scheme);
    // A window with it draws no background of its own, only its menu bar:
    // its content covers the rest with an opaque backdrop.
    static constexpr const char* backdropWindowClass = "orvane-backdrop-window";
    // The scheme `widget` is drawn in: its root's.
    static ColorScheme schemeOf(const Gtk::Widget& widget);
    // Emitted after a window changed its scheme (for views that paint colours themselves).
    static sigc::signal<void()>& signalSchemeApplied();

    // The contrast setting: the GTK theme is a high-contrast one.
    static bool increasesContrast();

    // The "@define-color" sheet of one scheme: "orvane_<prefix>_<name>" for
    // every name, or "orvane_<name>" with an empty prefix.
    static std::string colorDefinitions(ColorScheme scheme, bool increasedContrast,
                                        const std::string& prefix = {});
    // `sheet` once under each scheme's class, with the names of that scheme.
    static std::string scopedStyleSheet(const std::string& sheet);
    // One named colour of a scheme, for drawing code.
    static Gdk::RGBA color(ColorScheme scheme, const std::string& name);
};

} // namespace orvane::views
