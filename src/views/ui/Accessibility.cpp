/*
 * Passes accessible texts to GTK and mirrors each one in object data on the same widget, so the
 * getters answer from that mirror and not from GTK. Label and value share this path and differ
 * just in the property and the key, which a setter and its getter must spell alike. Announcements
 * go to a separate process-wide list.
 */
#include "views/ui/Accessibility.h"

namespace orvane::views {

namespace {

// GTK gives no way to read a property back: the text is kept on the widget too.
void setProperty(Gtk::Widget& widget, GtkAccessibleProperty property, const char* key,
                 const std::string& text) {
    // The -1 ends GTK's variable-length list of properties and values.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), property, text.c_str(), -1);
    // The widget owns this copy: g_free runs when the key is set again or the widget is finalized.
    g_object_set_data_full(G_OBJECT(widget.gobj()), key, g_strdup(text.c_str()), g_free);
}

// A key that was never set reads as "", just like an empty text.
std::string keptProperty(const Gtk::Widget& widget, const char* key) {
    const auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(widget.gobj()), key));
    return text ? text : "";
}

} // namespace

void setAccessibleLabel(Gtk::Widget& widget, const std::string& text) {
    setProperty(widget, GTK_ACCESSIBLE_PROPERTY_LABEL, "orvane-accessible-label", text);
}

std::string accessibleLabel(const Gtk::Widget& widget) {
    return keptProperty(widget, "orvane-accessible-label");
}

void hideFromAccessibility(Gtk::Widget& widget) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void setAccessibleValue(Gtk::Widget& widget, const std::string& text) {
    setProperty(widget, GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, "orvane-accessible-value", text);
}

std::string accessibleValue(const Gtk::Widget& widget) {
    return keptProperty(widget, "orvane-accessible-value");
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
