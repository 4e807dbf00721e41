#include "views/ui/DialogTitles.h"

#include <gtk/gtk.h>

namespace orvane::views {

namespace {

// Where GTK draws a message dialog's title bar itself (on Wayland), the title
// taken from the message would stand over the message, saying it twice.
// Connected only to a dialog whose title is its message.
void hideRepeatedTitle(GtkWidget* widget, gpointer) {
    GtkWidget* bar = gtk_window_get_titlebar(GTK_WINDOW(widget));
    if (!bar)
        return;
    for (GtkWidget* child = gtk_widget_get_first_child(bar); child;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_LABEL(child) && gtk_widget_has_css_class(child, "title"))
            gtk_widget_set_visible(child, false);
}

gboolean dialogRealized(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
    if (!GTK_IS_MESSAGE_DIALOG(widget))
        return true;
    auto* window = GTK_WINDOW(widget);
    const char* title = gtk_window_get_title(window);
    if (title && *title)
        return true;
    char* text = nullptr;
    g_object_get(widget, "text", &text, nullptr);
    if (text && *text) {
        gtk_window_set_title(window, text);
        // The title bar is made as the dialog is realized, after this hook.
        g_signal_connect(window, "map", G_CALLBACK(hideRepeatedTitle), nullptr);
    }
    g_free(text);
    return true;
}

} // namespace

void titleMessageDialogsByTheirMessage() {
    // Once a process.
    static const gulong hook = g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0,
                                                          dialogRealized, nullptr, nullptr);
    (void)hook;
}

} // namespace orvane::views
