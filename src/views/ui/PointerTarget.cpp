#include "views/ui/PointerTarget.h"

#include "views/ui/AfterPaint.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerlegacy.h>

#include <cmath>

namespace orvane::views {

namespace {

constexpr const char* lastMotionKey = "orvane-last-pointer-motion";
constexpr const char* findPendingKey = "orvane-find-under-pointer-pending";

constexpr unsigned buttonMasks =
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;

struct Again {
    GtkWidget* view;
    int rounds;
};

void findAgain(GtkWidget* view, int rounds) {
    if (!gtk_widget_get_mapped(view))
        return;
    GtkNative* native = gtk_widget_get_native(view);
    GtkRoot* root = gtk_widget_get_root(view);
    if (!native || !root)
        return;
    auto* motion = static_cast<GdkEvent*>(g_object_get_data(G_OBJECT(root), lastMotionKey));
    GdkSurface* surface = gtk_native_get_surface(native);
    if (!motion || gdk_event_get_surface(motion) != surface)
        return;
    double x = 0, y = 0;
    GdkDevice* device = gdk_event_get_device(motion);
    if (!device || !gdk_event_get_position(motion, &x, &y))
        return;
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    const graphene_point_t inNative{float(x - dx), float(y - dy)};
    graphene_point_t inView{};
    if (!gtk_widget_compute_point(GTK_WIDGET(native), view, &inNative, &inView) ||
        !gtk_widget_contains(view, inView.x, inView.y))
        return;
    GtkWidget* under = gtk_widget_pick(GTK_WIDGET(native), inNative.x, inNative.y, GTK_PICK_DEFAULT);
    // GTK marks the widgets it has found under the pointer as hovered.
    if (!under || (gtk_widget_get_state_flags(under) & GTK_STATE_FLAG_PRELIGHT))
        return;
    // Asks the display, a round trip: only when GTK has lost the widget.
    double nowX = 0, nowY = 0;
    GdkModifierType state{};
    if (!gdk_surface_get_device_position(surface, device, &nowX, &nowY, &state) || (state & buttonMasks) ||
        std::abs(nowX - x) > 0.5 || std::abs(nowY - y) > 0.5)
        return;
    gdk_display_put_event(gdk_surface_get_display(surface), motion);
    // The widget GTK finds may show a button of its own only once hovered
    // (a row's close button): once the motion is handled, look again.
    if (rounds > 1)
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            +[](gpointer data) {
                auto* again = static_cast<Again*>(data);
                findAgain(again->view, again->rounds);
                return G_SOURCE_REMOVE;
            },
            new Again{GTK_WIDGET(g_object_ref(view)), rounds - 1},
            +[](gpointer data) {
                auto* again = static_cast<Again*>(data);
                g_object_unref(again->view);
                delete again;
            });
}

} // namespace

void followPointerMotion(Gtk::Window& window) {
    auto events = Gtk::EventControllerLegacy::create();
    events->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    GObject* raw = G_OBJECT(window.gobj());
    events->signal_event().connect(
        [raw](const Glib::RefPtr<const Gdk::Event>& event) {
            auto* held = const_cast<GdkEvent*>(event->gobj());
            // One with a button held would tell GTK of a press long over.
            if (gdk_event_get_event_type(held) == GDK_MOTION_NOTIFY &&
                !(gdk_event_get_modifier_state(held) & buttonMasks))
                g_object_set_data_full(raw, lastMotionKey, gdk_event_ref(held),
                                       [](gpointer data) { gdk_event_unref(static_cast<GdkEvent*>(data)); });
            return false;
        },
        false);
    window.add_controller(events);
}

void findWidgetUnderRestingPointer(Gtk::Widget& view) {
    // Only while GTK has the pointer in the view: a pointer elsewhere meets
    // the new widgets as it moves.
    if ((view.get_state_flags() & Gtk::StateFlags::PRELIGHT) != Gtk::StateFlags::PRELIGHT)
        return;
    onceAfterNextPaint(view, findPendingKey, [](GtkWidget* widget) { findAgain(widget, 3); });
}

} // namespace orvane::views
