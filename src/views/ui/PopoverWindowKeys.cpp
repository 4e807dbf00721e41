/*
 * Installs one process-wide hook on the widget "map" signal, through which popovers get a
 * capture-phase key controller the first time they are shown. That controller drops plain typing
 * and text-editing chords, and forwards other presses to the window at the popover's root. The
 * popover closes only if the window handled the press.
 */
#include "views/ui/PopoverWindowKeys.h"

#include "stores/KeyboardShortcutMonitor.h"
#include "views/ui/ShortcutKeyPressReader.h"

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/widget.h>

namespace orvane::views {
namespace {

constexpr const char* passesKey = "orvane-passes-shortcuts";

// The widget with the popover's own keyboard focus, if any.
GtkWidget* popoverFocus(GtkWidget* popover) {
    // Each widget knows only its direct focus child, so the chain is followed down to the deepest
    // one; null means nothing in the popover has focus.
    GtkWidget* focus = nullptr;
    for (GtkWidget* child = gtk_widget_get_focus_child(popover); child;
         child = gtk_widget_get_focus_child(child))
        focus = child;
    return focus;
}

gboolean keyPressed(GtkEventControllerKey* controller, guint keyval, guint keycode, GdkModifierType state,
                    gpointer data) {
    auto* popover = GTK_WIDGET(data);
    const auto modifiers = static_cast<Gdk::ModifierType>(state);
    if (!holdsShortcutModifier(modifiers) && keyval != GDK_KEY_F5)
        return false;
    auto* window = GTK_WIDGET(gtk_widget_get_root(popover));
    if (!GTK_IS_WINDOW(window))
        return false;
    // The wrapper takes its own reference, because dropping it must not release the one the
    // popover holds.
    const auto keys = Glib::wrap(controller, true);
    const auto press =
        readShortcutKeyPress(*keys, keyval, keycode, modifiers, Glib::wrap(popoverFocus(popover)));
    if (KeyboardShortcutMonitor::isTextEditingChord(press))
        return false;
    if (!gtk_event_controller_key_forward(controller, window))
        return false;
    // The forwarded shortcut may already have closed the popover.
    if (gtk_widget_get_visible(popover))
        gtk_popover_popdown(GTK_POPOVER(popover));
    return true;
}

gboolean popoverMapped(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    GObject* object = G_OBJECT(g_value_get_object(&values[0]));
    // Returning true keeps the hook installed; the mark stops a reopened popover from getting a
    // second controller.
    if (!GTK_IS_POPOVER(object) || g_object_get_data(object, passesKey))
        return true;
    g_object_set_data(object, passesKey, GINT_TO_POINTER(1));
    // Before the popover's own keys and its children's.
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), object);
    gtk_widget_add_controller(GTK_WIDGET(object), keys);
    return true;
}

} // namespace

void passShortcutsThroughPopovers() {
    static const bool installed = [] {
        g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, popoverMapped, nullptr,
                                   nullptr);
        return true;
    }();
    (void)installed;
}

} // namespace orvane::views
