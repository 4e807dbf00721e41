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

void refocus(GtkWidget* widget) {
    if (GTK_IS_TEXT(widget))
        gtk_text_grab_focus_without_selecting(GTK_TEXT(widget));
    else
        gtk_widget_grab_focus(widget);
}

bool focusWebViewContent(GtkWidget* view) {
    // The engine's own dialog type, registered once it has shown one.
    const GType dialog = g_type_from_name("WebKitWebViewDialog");
    for (GtkWidget* child = dialog ? gtk_widget_get_first_child(view) : nullptr; child;
         child = gtk_widget_get_next_sibling(child)) {
        if (!g_type_is_a(G_OBJECT_TYPE(child), dialog) || !gtk_widget_get_mapped(child))
            continue;
        // The prompt takes its first field as it shows again.
        if (!holdsFocus(child) && !gtk_widget_child_focus(child, GTK_DIR_TAB_FORWARD))
            continue;
        // A field taking the keys selects its text, which the next key
        // would replace: the caret goes after what was typed instead.
        GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(view));
        if (focus && GTK_IS_EDITABLE(focus))
            gtk_editable_select_region(GTK_EDITABLE(focus), -1, -1);
        return true;
    }
    return gtk_widget_grab_focus(view);
}

void keepEngineHelpersOutOfTabOrder(GtkWidget* view) {
    for (GtkWidget* child = gtk_widget_get_first_child(view); child;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_TEXT_VIEW(child))
            gtk_widget_set_focusable(child, FALSE);
}

} // namespace orvane
