#pragma once

#include <gtkmm/widget.h>

namespace orvane::views {

// The looks the program gives its buttons; every view picks one of these
// instead of styling a button itself.
enum class ButtonTreatment { borderedProminent, bordered, secondaryPlain, link, borderless, plain };

// Applies the look to a button (any earlier treatment is replaced). Size,
// padding and shape stay the caller's.
void buttonTreatment(Gtk::Widget& button, ButtonTreatment treatment);

} // namespace orvane::views
