#include "views/ui/MappedCursor.h"

namespace orvane::views {

void showCursorWhileMapped(Gtk::Widget& widget, const std::string& cursorName) {
    // gtkmm calls neither handler once the widget's C++ object is going.
    widget.signal_map().connect([&widget, cursorName] { widget.set_cursor(cursorName); });
    widget.signal_unmap().connect([&widget] { widget.set_cursor(Glib::RefPtr<Gdk::Cursor>()); });
    if (widget.get_mapped())
        widget.set_cursor(cursorName);
}

} // namespace orvane::views
