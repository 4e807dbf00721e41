#include "views/ui/Tooltip.h"

#include "platform/UnicodeText.h"
#include "views/ui/Accessibility.h"
#include "views/ui/AfterPaint.h"

#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>

namespace orvane::views {

namespace {

constexpr const char* textKey = "orvane-tooltip-text";

std::string* heldText(GtkWidget* widget) {
    return static_cast<std::string*>(g_object_get_data(G_OBJECT(widget), textKey));
}

// A page's title can run to thousands of characters: a tooltip of it all
// would cover the screen, and run off it.
constexpr std::size_t longestShownCharacters = 300;

std::string shortened(const std::string& text) {
    std::string start = UnicodeText::prefixCharacters(text, longestShownCharacters);
    return start.size() < text.size() ? start + "\u2026" : text;
}

constexpr const char* askedKey = "orvane-tooltip-asked";
constexpr const char* askPendingKey = "orvane-tooltip-ask-pending";

gboolean queryTooltip(GtkWidget* widget, int, int, gboolean, GtkTooltip* tooltip, gpointer) {
    const auto* text = heldText(widget);
    if (!text || text->empty())
        return FALSE;
    g_object_set_data(G_OBJECT(widget), askedKey, GINT_TO_POINTER(1));
    gtk_tooltip_set_text(tooltip, text->c_str());
    return TRUE;
}

// Asks the display, a round trip: only for a widget whose tooltip has been shown.
bool pointerWithin(GtkWidget* widget) {
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0, y = 0, dx = 0, dy = 0;
    if (!surface || !pointer || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr))
        return false;
    gtk_native_get_surface_transform(native, &dx, &dy);
    const graphene_point_t inNative{float(x - dx), float(y - dy)};
    graphene_point_t inWidget{};
    return gtk_widget_compute_point(GTK_WIDGET(native), widget, &inNative, &inWidget) &&
           gtk_widget_contains(widget, inWidget.x, inWidget.y);
}

bool underPointer(Gtk::Widget& widget) {
    if ((widget.get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT)
        return true;
    // A widget made under a resting pointer is not marked as hovered until
    // the pointer moves, though GTK shows its tooltip.
    GtkWidget* raw = widget.gobj();
    return g_object_get_data(G_OBJECT(raw), askedKey) && gtk_widget_get_mapped(raw) && pointerWithin(raw);
}

} // namespace

bool pointerRestsWithin(Gtk::Widget& widget) {
    return gtk_widget_get_mapped(widget.gobj()) && pointerWithin(widget.gobj());
}

void setTooltip(Gtk::Widget& widget, const std::string& fullText) {
    const std::string text = shortened(fullText);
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
    // A button that shows only an icon has no words of its own for a screen reader.
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget);
        button && dynamic_cast<Gtk::Image*>(button->get_child()) && !text.empty())
        setAccessibleLabel(widget, text);
    widget.set_has_tooltip(!text.empty());
    // A tooltip on screen shows the new text only once asked again.
    if (underPointer(widget))
        widget.trigger_tooltip_query();
}

void askTooltipAgainUnderPointer(Gtk::Widget& view) {
    if ((view.get_state_flags() & Gtk::StateFlags::PRELIGHT) != Gtk::StateFlags::PRELIGHT)
        return;
    // After the paint: the new widgets have their places by then.
    onceAfterNextPaint(view, askPendingKey, [](GtkWidget* widget) {
        if (gtk_widget_get_mapped(widget))
            gtk_widget_trigger_tooltip_query(widget);
    });
}

std::string tooltipText(const Gtk::Widget& widget) {
    if (const auto* held = heldText(const_cast<GtkWidget*>(widget.gobj())))
        return *held;
    return widget.get_tooltip_text();
}

} // namespace orvane::views
