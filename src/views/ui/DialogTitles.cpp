#include "views/ui/DialogTitles.h"

#include <gtk/gtk.h>

namespace orvane::views {

namespace {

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
    if (text && *text)
        gtk_window_set_title(window, text);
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
