/*
 * Clears the root's keyboard focus when it lies on the widget or inside it; focus elsewhere, a
 * null widget or one without a root is left alone.
 */
#include "web/FocusRelease.h"

namespace orvane {

void releaseFocusWithin(GtkWidget* widget) {
    GtkRoot* root = widget ? gtk_widget_get_root(widget) : nullptr;
    if (!root)
        return;
    GtkWidget* focus = gtk_root_get_focus(root);
    if (focus && (focus == widget || gtk_widget_is_ancestor(focus, widget)))
        gtk_root_set_focus(root, nullptr);
}

} // namespace orvane
