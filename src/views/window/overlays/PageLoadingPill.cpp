/*
 * Animates a small loading capsule that fades in, pulses, widens on a long load and fades out.
 * setLoading only records the state and starts the tick callback; tick stamps the phase changes
 * with frame clock times, and draw derives the whole picture from those stamps and now_. The
 * stamps are optional, and an empty appearedAt_ means nothing is drawn.
 */
#include "views/window/overlays/PageLoadingPill.h"

#include "views/ui/SplitPaneStyle.h"

#include <gdkmm/frameclock.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

namespace orvane::views {

namespace {

constexpr double pillWidth = 80;
constexpr double longLoadWidth = 160;
constexpr double pillHeight = 6;
// In seconds; the three sizes above are in pixels.
constexpr double longLoadDelay = 3;

// Frame clock times come in microseconds.
double seconds(std::int64_t microseconds) {
    return static_cast<double>(microseconds) / 1e6;

} // namespace orvane::views
// The two halves meet at 0.5: an input of 0.25 gives 0.125, and 0.75 gives 0.875.
double easeInOut(double t) {
    return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
}
double easeOut(double t) {
    return 1 - (1 - t) * (1 - t);
}
double progress(double elapsed, double duration) {
    return std::clamp(elapsed / duration, 0.0, 1.0);
}

void capsule(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h) {
    SplitPaneStyle::roundedRect(cr, x, y, w, h, h / 2);
}

} // namespace

PageLoadingPill::PageLoadingPill() {
    set_name("page-loading-pill");
    // Pointer events pass through to what lies beneath.
    set_can_target(false);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::START);
    set_margin_top(2);
    // The widest size is reserved from the start, so growing needs no new layout.
    set_content_width(static_cast<int>(longLoadWidth));
    set_content_height(static_cast<int>(pillHeight));
    set_draw_func(sigc::mem_fun(*this, &PageLoadingPill::draw));
}

void PageLoadingPill::setLoading(bool loading) {
    // Repeated reports of the same state must not restart the animation.
    if (loading == isLoading_)
        return;
    isLoading_ = loading;
    if (loading) {
        // A new appearance starts pulsing again at the narrow width.
        appearedAt_.reset();
        disappearedAt_.reset();
        longLoadAt_.reset();
        isLongLoad_ = false;
    } else {
        disappearedAt_.reset();
    }
    // The callback may still be running from a fade-out that a new load interrupts.
    if (!tick_.isRunning())
        tick_.start(*this, sigc::mem_fun(*this, &PageLoadingPill::tick));
}

bool PageLoadingPill::tick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    now_ = clock->get_frame_time();
    if (isLoading_) {
        if (!appearedAt_)
            appearedAt_ = now_;
        // Latched once per appearance, so longLoadAt_ keeps the time of the first crossing.
        if (!isLongLoad_ && seconds(now_ - *appearedAt_) >= longLoadDelay) {
            isLongLoad_ = true;
            longLoadAt_ = now_;
        }
    } else if (appearedAt_) {
        if (!disappearedAt_)
            disappearedAt_ = now_;
        // Matches the fade-out time in draw; a shorter wait would cut the fade off.
        if (seconds(now_ - *disappearedAt_) >= 0.3) {
            appearedAt_.reset();
            disappearedAt_.reset();
            isLongLoad_ = false;
            // One last draw, with appearedAt_ now empty, clears the pill.
            queue_draw();
            return false;
        }
    } else {
        return false;
    }
    queue_draw();
    return true;
}

void PageLoadingPill::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
    if (!appearedAt_)
        return;
    double shown = seconds(now_ - *appearedAt_);
    double presence = disappearedAt_ ? 1 - easeInOut(progress(seconds(now_ - *disappearedAt_), 0.3))
                                     : easeInOut(progress(shown, 0.4));
    double exitScale = disappearedAt_ ? 0.8 + 0.2 * presence : 1.0;

    // Breathing: one second each way between (0.85, 0.6) and (0.95, 1.0).
    double phase = std::fmod(shown, 2.0);
    // Folds the two-second cycle into a rise and a fall: at 1.5 s the eased value is 0.5, giving
    // scale 0.9 and opacity 0.8.
    double pulse = easeInOut(phase < 1 ? phase : 2 - phase);
    double scale = 0.85 + 0.10 * pulse;
    double opacity = 0.6 + 0.4 * pulse;
    double pillW = pillWidth;
    double longProgress = 0;
    if (isLongLoad_ && longLoadAt_) {
        longProgress = easeOut(progress(seconds(now_ - *longLoadAt_), 0.3));
        // Halfway through the 0.3 s, easeOut gives 0.75 and the width is 80 + 80 * 0.75 = 140.
        pillW = pillWidth + (longLoadWidth - pillWidth) * longProgress;
        scale += (1.0 - scale) * longProgress;
        opacity += (1.0 - opacity) * longProgress;
    }

    auto style = get_style_context();
    Gdk::RGBA secondary = style->get_color();
    secondary.set_alpha(secondary.get_alpha() * 0.55);
    Gdk::RGBA separator = style->get_color();
    separator.set_alpha(separator.get_alpha() * 0.15);

    cr->save();
    cr->translate(width / 2.0, height / 2.0);
    cr->scale(scale * exitScale, scale * exitScale);
    double x = -pillW / 2, y = -pillHeight / 2;
    capsule(cr, x, y, pillW, pillHeight);
    // Keeps the path for the fill below, while the clip holds the moving highlight inside the
    // capsule.
    cr->clip_preserve();
    Gdk::RGBA fill = longProgress > 0 ? separator : secondary;
    fill.set_alpha(fill.get_alpha() * opacity * presence);
    Gdk::Cairo::set_source_rgba(cr, fill);
    cr->fill();
    if (isLongLoad_ && longLoadAt_) {
        // The highlight sweeps leading to trailing, once a second after 0.3 s.
        double sweepTime = seconds(now_ - *longLoadAt_) - 0.3;
        if (sweepTime > 0) {
            double t = easeInOut(std::fmod(sweepTime, 1.0));
            // Runs from just outside the left end to just outside the right: at full width, from
            // -120 to 160.
            double offset = -0.75 * pillW + t * (1.75 * pillW);
            capsule(cr, x + offset, y, 0.75 * pillW, pillHeight);
            Gdk::RGBA shimmer = secondary;
            shimmer.set_alpha(shimmer.get_alpha() * presence);
            Gdk::Cairo::set_source_rgba(cr, shimmer);
            cr->fill();
        }
    }
    cr->restore();
}

} // namespace orvane::views
