#include "views/ui/Tooltip.h"

#include <gtk/gtk.h>

namespace orvane::views {

namespace {

constexpr const char* textKey = "orvane-tooltip-text";

std::string* heldText(GtkWidget* widget) {
    return static_cast<std::string*>(g_object_get_data(G_OBJECT(widget), textKey));
}

gboolean queryTooltip(GtkWidget* widget, int, int, gboolean, GtkTooltip* tooltip, gpointer) {
    const auto* text = heldText(widget);
    if (!text || text->empty())
        return FALSE;
    gtk_tooltip_set_text(tooltip, text->c_str());
    return TRUE;
}

} // namespace

void setTooltip(Gtk::Widget& widget, const std::string& text) {
    GtkWidget* raw = widget.gobj();
    auto* held = heldText(raw);
    if (!held) {
        held = new std::string;
        g_object_set_data_full(G_OBJECT(raw), textKey, held,
                               [](gpointer data) { delete static_cast<std::string*>(data); });
        g_signal_connect(raw, "query-tooltip", G_CALLBACK(queryTooltip), nullptr);
    } else if (*held == text) {
        return;
    }
    *held = text;
    gtk_accessible_update_property(GTK_ACCESSIBLE(raw), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(),
                                   -1);
    widget.set_has_tooltip(!text.empty());
    // A tooltip on screen shows the new text only once asked again.
    if ((widget.get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT)
        widget.trigger_tooltip_query();
}

std::string tooltipText(const Gtk::Widget& widget) {
    if (const auto* held = heldText(const_cast<GtkWidget*>(widget.gobj())))
        return *held;
    return widget.get_tooltip_text();
}

} // namespace orvane::views
