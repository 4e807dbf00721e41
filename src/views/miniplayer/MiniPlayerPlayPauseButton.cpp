/*
 * Shows the playback state as two glyphs drawn over each other and weighted by one number,
 * pauseShare_. setPlaying() sets a new target and a frame tick moves the number along a spring,
 * while the glyph reads it by reference and only needs a redraw. A click runs the given action and
 * leaves the state alone; the glyph changes when setPlaying() reports the new state.
 */
#include "views/miniplayer/MiniPlayerPlayPauseButton.h"

#include "platform/Localization.h"
#include "views/ui/ButtonTreatment.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

namespace orvane::views {

// Draws both glyphs about the same centre in the current text colour.
class MiniPlayerPlayPauseButton::Glyph : public Gtk::Widget {
public:
    explicit Glyph(const double& pauseShare)
        : Glib::ObjectBase("OrvaneMiniPlayerPlayPauseGlyph"), share_(pauseShare) {
        set_size_request(64, 64);
        set_can_target(false);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        GtkSnapshot* s = snapshot->gobj();
        GdkRGBA color;
        gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(gobj())), &color);
        const float cx = get_width() / 2.0f, cy = get_height() / 2.0f;
        // Opacity is clamped but scale is not, so a spring that passes its target shows in the
        // size alone: share 1.05 gives opacity 1 and scale 1.014, share 0.5 gives 0.5 and 0.86.
        auto scaled = [&](double share, auto draw) {
            const float opacity = static_cast<float>(std::clamp(share, 0.0, 1.0));
            const float scale = static_cast<float>(0.72 + 0.28 * share);
            gtk_snapshot_save(s);
            gtk_snapshot_push_opacity(s, opacity);
            graphene_point_t centre = GRAPHENE_POINT_INIT(cx, cy);
            // Moves the origin to the centre, so the scale works about it and the glyph
            // coordinates below are offsets from it.
            gtk_snapshot_translate(s, &centre);
            gtk_snapshot_scale(s, scale, scale);
            draw();
            // Undone in reverse order: the opacity first, then the saved transform.
            gtk_snapshot_pop(s);
            gtk_snapshot_restore(s);
        };
        // Two 10 x 58 capsules, 13 apart.
        scaled(share_, [&] {
            // The bars span -16.5 to -6.5 and 6.5 to 16.5, symmetric about the centre.
            for (float x : {-16.5f, 6.5f}) {
                graphene_rect_t bar = GRAPHENE_RECT_INIT(x, -29.0f, 10.0f, 58.0f);
                GskRoundedRect shape;
                gsk_rounded_rect_init_from_rect(&shape, &bar, 5);
                gtk_snapshot_push_rounded_clip(s, &shape);
                gtk_snapshot_append_color(s, &color, &bar);
                gtk_snapshot_pop(s);
            }
        });
        scaled(1 - share_, [&] {
            // Has to hold the triangle and its outline, which reaches 1.5 beyond the path, up to
            // 20.5.
            graphene_rect_t area = GRAPHENE_RECT_INIT(-24.0f, -24.0f, 48.0f, 48.0f);
            auto* cr = gtk_snapshot_append_cairo(s, &area);
            cairo_move_to(cr, -12, -19);
            cairo_line_to(cr, -12, 19);
            cairo_line_to(cr, 19, 0);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_set_line_width(cr, 3);
            // Keeps the path for the stroke, whose round joins soften the triangle's corners.
            cairo_fill_preserve(cr);
            cairo_stroke(cr);
            cairo_destroy(cr);
        });
    }

private:
    // Refers to the button's pauseShare_, which must outlive the glyph.
    const double& share_;
};

MiniPlayerPlayPauseButton::MiniPlayerPlayPauseButton(std::function<void()> action) {
    buttonTreatment(*this, ButtonTreatment::plain);
    add_css_class("orvane-mini-player-play");
    set_name("mini-player-play-pause");
    glyph_ = Gtk::make_managed<Glyph>(pauseShare_);
    set_child(*glyph_);
    set_tooltip_text(tr("Pause"));
    signal_clicked().connect([action = std::move(action)] {
        if (action)
            action();
    });
}

MiniPlayerPlayPauseButton::~MiniPlayerPlayPauseButton() = default;

void MiniPlayerPlayPauseButton::setPlaying(bool isPlaying) {
    // Repeated reports of the same state must not restart the spring.
    if (isPlaying == isPlaying_)
        return;
    isPlaying_ = isPlaying;
    set_tooltip_text(tr(isPlaying ? "Pause" : "Play"));
    shareFrom_ = pauseShare_;
    animationStart_ = 0;
    // A running tick reads isPlaying_, shareFrom_ and animationStart_ afresh each frame, so it
    // turns around from the current share without being restarted.
    if (tick_.isRunning())
        return;
    tick_.start(*this, [this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        if (animationStart_ == 0)
            animationStart_ = now;
        const double elapsed = (now - animationStart_) / 1e6;
        const double target = isPlaying_ ? 1 : 0;
        const bool done = elapsed >= spring_.settlingSeconds();
        // Lands exactly on the target once the spring has settled, leaving no remainder.
        pauseShare_ = done ? target : shareFrom_ + (target - shareFrom_) * spring_.value(elapsed);
        glyph_->queue_draw();
        return !done;
    });
}

} // namespace orvane::views
