/*
 * Compares the window's focus before and after a change and grabs it for the fallback only if the
 * change lost it.
 */
#include "views/ui/KeptFocus.h"

#include <gtkmm/root.h>

namespace orvane::views {

void keepingFocusWithin(Gtk::Widget& area, Gtk::Widget& fallback, const std::function<void()>& change) {
    auto* root = area.get_root();
    Gtk::Widget* before = root ? root->get_focus() : nullptr;
    const bool inside = before && (before == &area || before->is_ancestor(area));
    change();
    // A focus that began outside area, or an area moved out of its window, is left alone.
    if (!inside || area.get_root() != root)
        return;
    Gtk::Widget* after = root->get_focus();
    if ((!after || after == dynamic_cast<Gtk::Widget*>(root)) && fallback.is_drawable() &&
        fallback.is_sensitive())
        fallback.grab_focus();
}

} // namespace orvane::views
