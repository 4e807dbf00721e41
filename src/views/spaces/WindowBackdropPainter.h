#pragma once

#include "platform/ScopedConnection.h"
#include "platform/ScopedTickCallback.h"
#include "platform/Subscriptions.h"
#include "stores/WindowBackdropModel.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>

namespace orvane {
class BrowserStore;
class OnboardingModel;
class SpaceSetupModel;
} // namespace orvane

namespace orvane::views {

// Paints the window backdrop of a store behind a widget's content and keeps
// it current: it redraws on every change of the store or the chrome
// transition, eases a settling swipe's blend to its end and cross-fades
// theme changes while browsing.
class WindowBackdropPainter {
public:
    static constexpr double themeChangeSeconds = 0.28;

    WindowBackdropPainter(Gtk::Widget& widget, BrowserStore& store, SpaceSetupModel& setup,
                          OnboardingModel& onboarding);
    ~WindowBackdropPainter();
    WindowBackdropPainter(const WindowBackdropPainter&) = delete;
    WindowBackdropPainter& operator=(const WindowBackdropPainter&) = delete;

    void snapshot(GtkSnapshot* snapshot, double width, double height);
    // What the next frame draws once every easing has finished.
    WindowBackdropModel targetModel() const;

private:
    void storeChanged();
    void transitionChanged();
    void startTicking();
    bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
    void advance();
    static double elapsedSince(gint64 start);
    // The still backdrop, drawn anew only when what it shows changes: the
    // same picture each frame lets GTK see that nothing of it changed.
    GskRenderNode* stillBackdrop(double width, double height, const Gdk::RGBA& base,
                                 const Gdk::RGBA& foreground);

    Gtk::Widget& widget_;
    BrowserStore& store_;
    SpaceSetupModel& setup_;
    Subscriptions fieldObservers_;
    ScopedConnection transitionObserver_, schemeObserver_, pendingRead_, destroyObserver_;
    ScopedTickCallback ticking_;

    // Settle easing of the blend.
    std::optional<double> displayedFraction_;
    double fractionFrom_ = 0, fractionTo_ = 0, fractionSeconds_ = 0;
    gint64 fractionStart_ = 0;
    // Theme change cross-fade.
    std::optional<WindowBackdropModel> fadingFrom_;
    WindowBackdropModel shown_;
    gint64 fadeStart_ = 0;

    struct NodeUnref {
        void operator()(GskRenderNode* node) const { gsk_render_node_unref(node); }
    };
    struct Still {
        std::unique_ptr<GskRenderNode, NodeUnref> node;
        WindowBackdropModel model;
        double width = 0, height = 0;
        Gdk::RGBA base, foreground;
    };
    std::optional<Still> still_;
};

} // namespace orvane::views
