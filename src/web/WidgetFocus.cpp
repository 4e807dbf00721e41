#include "web/WidgetFocus.h"

namespace orvane {

bool holdsFocus(GtkWidget* widget) {
    GtkRoot* root = widget ? gtk_widget_get_root(widget) : nullptr;
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

void releaseFocusWithin(GtkWidget* widget) {
    if (holdsFocus(widget))
        gtk_root_set_focus(gtk_widget_get_root(widget), nullptr);
}

} // namespace orvane
