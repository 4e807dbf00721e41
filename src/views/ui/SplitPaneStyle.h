#pragma once

#include <cairomm/context.h>
#include <gdkmm/general.h>
#include <gdkmm/rgba.h>
#include <gtkmm/widget.h>

#include <string>

namespace orvane::views::SplitPaneStyle {

inline constexpr double cornerRadius = 12;

// The accent of the desktop's default theme, at an opacity.
Gdk::RGBA accent(const Gtk::Widget& widget, double opacity);
// The widget's foreground colour at an opacity.
Gdk::RGBA label(const Gtk::Widget& widget, double opacity);
void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double width, double height,
                 double radius);

} // namespace orvane::views::SplitPaneStyle
