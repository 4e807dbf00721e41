#include "views/ui/Accessibility.h"

namespace orvane::views {

void setAccessibleLabel(Gtk::Widget& widget, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(),
                                   -1);
}

void hideFromAccessibility(Gtk::Widget& widget) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void setAccessibleValue(Gtk::Widget& widget, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
                                   text.c_str(), -1);
    g_object_set_data_full(G_OBJECT(widget.gobj()), "orvane-accessible-value", g_strdup(text.c_str()),
                           g_free);
}

std::string accessibleValue(const Gtk::Widget& widget) {
    const auto* text =
        static_cast<const char*>(g_object_get_data(G_OBJECT(widget.gobj()), "orvane-accessible-value"));
    return text ? text : "";
}

namespace {
std::vector<std::string>& recordedAnnouncements() {
    static std::vector<std::string> list;
    return list;
}
} // namespace

void announce(const std::string& text) {
    recordedAnnouncements().push_back(text);
}

const std::vector<std::string>& announcements() {
    return recordedAnnouncements();
}

} // namespace orvane::views
