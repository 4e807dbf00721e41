/*
 * Paints the theme editing controls by hand and turns presses on them into callbacks: a square
 * field of draggable dots, a wave-shaped slider, a stepped dial and two icon buttons. The three
 * painted widgets work alike: setValues stores what to show and queues a redraw, the snapshot
 * method paints from the stored values, and attachDrag routes a drag to a handler that calls
 * onDrag or onChange. A drag leaves those stored values alone, so the owner has to answer with
 * setValues for a change to last.
 */
#include "views/spaces/SpaceThemeControls.h"

#include "models/SpaceColor.h"
#include "platform/Localization.h"
#include "views/InterfaceStyle.h"
#include "views/spaces/SpaceThemeDrawing.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/ShellOverlayStyle.h"
#include "views/ui/SpaceColorPaint.h"
#include "views/ui/SymbolImage.h"

#include <cairo.h>
#include <gdkmm/display.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane::views {

using SpaceThemeDrawing::makePoint;
using SpaceThemeDrawing::makeRect;
using SpaceThemeDrawing::rgba;
using SpaceThemeDrawing::withAlpha;

namespace {

constexpr double pi = std::numbers::pi;

graphene_rect_t rect(double x, double y, double w, double h) {
    return makeRect(float(x), float(y), float(w), float(h));
}

// Cuts what is appended next to a rounded rectangle, until the caller pops it. The radius is held
// to half the shorter side, so an oversized one gives a capsule or a circle: 13 asked for on a 40
// by 10 box becomes 5.
void pushRoundedClip(GtkSnapshot* s, double x, double y, double w, double h, double radius) {
    const graphene_rect_t bounds = rect(x, y, w, h);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, float(std::min(radius, std::min(w, h) / 2)));
    gtk_snapshot_push_rounded_clip(s, &rounded);
}

void fillRounded(GtkSnapshot* s, double x, double y, double w, double h, double radius,
                 const Gdk::RGBA& color) {
    pushRoundedClip(s, x, y, w, h, radius);
    const GdkRGBA c = rgba(color);
    const graphene_rect_t bounds = rect(x, y, w, h);
    gtk_snapshot_append_color(s, &c, &bounds);
    gtk_snapshot_pop(s);
}

void strokeRounded(GtkSnapshot* s, double x, double y, double w, double h, double radius, double width,
                   const Gdk::RGBA& color) {
    const graphene_rect_t bounds = rect(x, y, w, h);
    GskRoundedRect rounded;
    gsk_rounded_rect_init_from_rect(&rounded, &bounds, float(radius));
    const float widths[4] = {float(width), float(width), float(width), float(width)};
    const GdkRGBA c = rgba(color);
    const GdkRGBA colors[4] = {c, c, c, c};
    gtk_snapshot_append_border(s, &rounded, widths, colors);
}

// Whatever is appended before the matching pop casts a black shadow, dy below it and blurred by
// radius. An opacity of 0 still pushes, so callers can turn the shadow off and keep their pop
// unconditional.
void pushShadow(GtkSnapshot* s, double opacity, double dy, double radius) {
    const GskShadow shadow{GdkRGBA{0, 0, 0, float(opacity)}, 0, float(dy), float(radius)};
    gtk_snapshot_push_shadow(s, &shadow, 1);
}

Gdk::RGBA foreground(const Gtk::Widget& widget) {
    return InterfaceStyle::color(InterfaceStyle::schemeOf(widget), "label");
}

void setSource(cairo_t* cr, const Gdk::RGBA& color) {
    cairo_set_source_rgba(cr, color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
}

bool isDark(const Gtk::Widget& widget) {
    return InterfaceStyle::schemeOf(widget) == ColorScheme::dark;
}

void measureFixed(Gtk::Orientation orientation, int width, int height, int& minimum, int& natural,
                  int& minimumBaseline, int& naturalBaseline) {
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? width : height;
    minimumBaseline = naturalBaseline = -1;
}

// A drag that starts on the widget reports its start and every move, in the
// widget's own coordinates.
Glib::RefPtr<Gtk::GestureDrag> attachDrag(Gtk::Widget& widget, double& startX, double& startY,
                                          std::function<bool(double, double)> began,
                                          std::function<void(double, double)> moved,
                                          std::function<void()> ended) {
    // startX and startY are held by reference and written at the press, so they must live as long
    // as the gesture; the callers pass members of the widget that holds it.
    auto drag = Gtk::GestureDrag::create();
    drag->set_button(GDK_BUTTON_PRIMARY);
    // The handler is stored in the gesture itself, so it captures a plain pointer: a RefPtr there
    // would form a cycle that keeps the gesture alive.
    auto* raw = drag.get();
    drag->signal_drag_begin().connect([raw, &startX, &startY, began, moved](double x, double y) {
        startX = x;
        startY = y;
        if (!began(x, y)) {
            raw->set_state(Gtk::EventSequenceState::DENIED);
            return;
        }
        raw->set_state(Gtk::EventSequenceState::CLAIMED);
        // Reported at the press too, so a click without movement already sets a value.
        moved(x, y);
    });
    // GTK gives updates as offsets from the start: a press at x 40 moved by -15 reports 25. The
    // coordinates can leave the widget's bounds while the button is held.
    drag->signal_drag_update().connect(
        [&startX, &startY, moved](double dx, double dy) { moved(startX + dx, startY + dy); });
    drag->signal_drag_end().connect([ended](double, double) { ended(); });
    widget.add_controller(drag);
    return drag;
}

} // namespace

void installSpaceThemeStyle() {
    // Of two sheets the one added later wins, whatever their selectors: the
    // button treatments first, so that the Spaces' button looks override them.
    installShellOverlayStyle();
    InterfaceStyle::addStyleSheetResourceOnce("/app/orvane/Orvane/css/spaces.css");
}

// --- colour field --------------------------------------------------------------------

ThemeColorField::ThemeColorField() : Glib::ObjectBase("OrvaneThemeColorField") {
    set_name("space-theme-field");
    set_has_tooltip(true);
    signal_query_tooltip().connect(
        [this](int x, int y, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
            const int index = dotAt(x, y);
            if (index < 0)
                return false;
            tooltip->set_text(index == 0 ? tr("Drag to change Space color")
                                         : tr("Drag to adjust theme color"));
            return true;
        },
        false);
    // A press beside the dots is refused here. The index is picked once, at the press, and kept
    // until the drag ends, so a dot pulled across another does not hand the drag over.
    drag_ = attachDrag(
        *this, dragStartX_, dragStartY_,
        [this](double x, double y) {
            draggedIndex_ = dotAt(x, y);
            return draggedIndex_ >= 0;
        },
        [this](double x, double y) { report(x, y); }, [this] { draggedIndex_ = -1; });
}

// positions may be shorter than hexes. A colour without a position still gets a glow but no dot,
// and dotAt skips it.
void ThemeColorField::setValues(std::vector<std::string> hexes, std::vector<ThemeDotPosition> positions,
                                double intensity, double patternOpacity) {
    hexes_ = std::move(hexes);
    positions_ = std::move(positions);
    intensity_ = intensity;
    patternOpacity_ = patternOpacity;
    queue_draw();
}

// Searches in the reverse of the painting order, so of two overlapping dots the one seen on top is
// found. The radii are half the sizes painted in snapshot_vfunc, 40 and 22, without the rings, and
// must follow them: a press 15 from the centre takes dot 0 but misses dot 1.
int ThemeColorField::dotAt(double x, double y) const {
    const double w = get_width(), h = get_height();
    for (int i = static_cast<int>(hexes_.size()) - 1; i >= 0; --i) {
        if (static_cast<std::size_t>(i) >= positions_.size())
            continue; // an unplaced dot is too small to take a press
        const ThemePoint p = positions_[i].point(w, h);
        const double radius = i == 0 ? 20 : 11;
        if (std::hypot(x - p.x, y - p.y) <= radius)
            return i;
    }
    return -1;
}

// The pointer's own place becomes the new position, not its offset within the dot, so a dot
// pressed off centre is asked to put its centre under the pointer.
void ThemeColorField::report(double x, double y) {
    if (draggedIndex_ < 0 || !onDrag)
        return;
    onDrag(draggedIndex_, ThemeDotPosition::clamped(x, y, get_width(), get_height()));
}

Gtk::SizeRequestMode ThemeColorField::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void ThemeColorField::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                    int& minimumBaseline, int& naturalBaseline) const {
    measureFixed(orientation, 352, 352, minimum, natural, minimumBaseline, naturalBaseline);
}

void ThemeColorField::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    auto* s = snapshot->gobj();
    const double w = get_width(), h = get_height();
    const Gdk::RGBA fg = foreground(*this);
    // In force up to the pop after dotPattern. It cuts the glows, which spread 130 around their
    // point and so run past the edge when a dot lies near one.
    pushRoundedClip(s, 0, 0, w, h, 13);
    fillRounded(s, 0, 0, w, h, 13, withAlpha(fg, 0.045));
    for (std::size_t i = 0; i < hexes_.size(); ++i) {
        const ThemePoint p = SpaceThemeField::dotPoint(positions_, i, w, h);
        SpaceThemeDrawing::glow(s, p.x, p.y, 260, 8, 125, spaceColor(hexes_[i]), intensity_, 14);
    }
    {
        const graphene_rect_t bounds = rect(0, 0, w, h);
        const graphene_point_t from = makePoint(0, 0);
        const graphene_point_t to = makePoint(float(w), float(h));
        const GskColorStop stops[] = {{0, rgba(withAlpha(fg, 0.08))}, {1, rgba(withAlpha(fg, 0.02))}};
        gtk_snapshot_append_linear_gradient(s, &bounds, &from, &to, stops, 2);
    }
    SpaceThemeDrawing::dotPattern(s, w, h, patternOpacity_, 6, 1.7, fg);
    gtk_snapshot_pop(s);

    // The dots come after the pop, outside the rounded clip, so one close to a corner keeps its
    // full disc, ring and shadow. Going upwards puts higher indexes on top, which dotAt relies on.
    for (std::size_t i = 0; i < hexes_.size(); ++i) {
        if (i >= positions_.size())
            continue; // drawn at a scale of 0.001: nothing shows
        const ThemePoint p = positions_[i].point(w, h);
        const bool primary = i == 0;
        const double size = primary ? 40 : 22;
        const double ring = primary ? 5 : 3;
        const double ringOpacity = primary ? 0.95 : 0.86;
        pushShadow(s, 0.2, 4, 8);
        // The ring is stroked centred on the disc's edge, so it reaches half its width outwards:
        // for dot 0, 20 + 2.5 = 22.5 from the centre. The surface reaches 25, which leaves room
        // for it.
        const graphene_rect_t bounds =
            rect(p.x - size / 2 - ring, p.y - size / 2 - ring, size + 2 * ring, size + 2 * ring);
        cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
        const Gdk::RGBA color = spaceColor(hexes_[i]);
        cairo_arc(cr, p.x, p.y, size / 2, 0, 2 * pi);
        cairo_set_source_rgba(cr, color.get_red(), color.get_green(), color.get_blue(), 1);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, ring);
        cairo_set_source_rgba(cr, 1, 1, 1, ringOpacity);
        cairo_stroke(cr);
        // The context belongs to the caller, and destroying it ends the drawing. That has to come
        // before the pop that closes the shadow around it.
        cairo_destroy(cr);
        gtk_snapshot_pop(s);
    }
    strokeRounded(s, 0, 0, w, h, 13, 1,
                  InterfaceStyle::color(InterfaceStyle::schemeOf(*this), "popoverBorder"));
}

// --- wave slider ---------------------------------------------------------------------

ThemeWaveSlider::ThemeWaveSlider(double lower, double upper)
    : Glib::ObjectBase("OrvaneThemeWaveSlider"), lower_(lower), upper_(upper) {
    set_name("space-theme-opacity");
    drag_ = attachDrag(
        *this, dragStartX_, dragStartY_, [](double, double) { return true; },
        [this](double x, double) { dragged(x); }, [] {});
}

void ThemeWaveSlider::setValues(double value, std::string accentHex, bool isEnabled) {
    value_ = value;
    accentHex_ = std::move(accentHex);
    isEnabled_ = isEnabled;
    queue_draw();
}

// Maps the horizontal position alone to the range. value_ is not touched, so the knob moves once
// the owner passes the new value to setValues.
void ThemeWaveSlider::dragged(double x) {
    if (!isEnabled_ || !onChange)
        return;
    onChange(ThemeWaveSliderGeometry::valueForDrag(x, get_width(), lower_, upper_));
}

void ThemeWaveSlider::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                    int& minimumBaseline, int& naturalBaseline) const {
    measureFixed(orientation, 218, 58, minimum, natural, minimumBaseline, naturalBaseline);
}

void ThemeWaveSlider::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    using namespace ThemeWaveSliderGeometry;
    auto* s = snapshot->gobj();
    const double w = get_width(), h = get_height();
    const Gdk::RGBA fg = foreground(*this);
    const double p = normalizedValue(value_, lower_, upper_);

    fillRounded(s, 1, h / 2 - 8, w - 2, 16, 8, withAlpha(fg, isEnabled_ ? 0.09 : 0.05));

    const auto points = wavePoints(1, h / 2, w - 2, 32, p);
    const graphene_rect_t area = rect(0, 0, w, h);
    cairo_t* cr = gtk_snapshot_append_cairo(s, &area);
    cairo_set_line_width(cr, 7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Lays a path along the wave until it is upTo long, cutting the last segment to fit. With
    // segments of 10 and upTo 25 it takes two whole ones and ends at f = 0.5 of the third. A
    // segment of no length gives f = 0 instead of dividing by zero. points must not be empty.
    auto trace = [&](double upTo) {
        cairo_move_to(cr, points.front().x, points.front().y);
        double travelled = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const double segment = std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
            if (travelled + segment >= upTo) {
                const double f = segment > 0 ? (upTo - travelled) / segment : 0;
                cairo_line_to(cr, points[i - 1].x + (points[i].x - points[i - 1].x) * f,
                              points[i - 1].y + (points[i].y - points[i - 1].y) * f);
                return;
            }
            travelled += segment;
            cairo_line_to(cr, points[i].x, points[i].y);
        }
    };
    // The filled part is measured along the curve, not across the widget, so the full length is
    // summed first.
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    trace(total);
    setSource(cr, withAlpha(fg, isEnabled_ ? 0.28 : 0.16));
    cairo_stroke(cr);
    // At zero the second stroke is left out: with round caps a path of no length would still paint
    // a dot at the left end.
    if (p > 0) {
        trace(total * p);
        // The accent grows stronger with the value: 0.38 + 0.46 * 0.5 = 0.61 halfway, 0.84 at the
        // top. A disabled slider uses the label colour instead.
        const Gdk::RGBA filled =
            isEnabled_ ? withAlpha(spaceColor(accentHex_), 0.38 + 0.46 * p) : withAlpha(fg, 0.12);
        setSource(cr, filled);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);

    const ThemePoint knob = knobSize(p);
    const double cx = knobCenterX(p, w);
    Gdk::RGBA handle;
    handle.set_rgba(isDark(*this) ? 1 : 0, isDark(*this) ? 1 : 0, isDark(*this) ? 1 : 0,
                    isEnabled_ ? 1 : 0.28);
    pushShadow(s, isEnabled_ ? 0.22 : 0, 3, 6);
    fillRounded(s, cx - knob.x / 2, h / 2 - knob.y / 2, knob.x, knob.y, knob.x / 2, handle);
    gtk_snapshot_pop(s);
}

// --- texture dial --------------------------------------------------------------------

ThemeTextureDial::ThemeTextureDial(int stepCount)
    : Glib::ObjectBase("OrvaneThemeTextureDial"), stepCount_(stepCount) {
    set_name("space-theme-texture");
    // The end of a drag drops the dial's own value, so it shows value_ again. If the owner did not
    // take the change over through setValues, the handle goes back.
    drag_ = attachDrag(
        *this, dragStartX_, dragStartY_, [](double, double) { return true; },
        [this](double x, double y) { dragged(x, y); },
        [this] {
            dragValue_.reset();
            queue_draw();
        });
}

// Called during a drag, this does not move the handle, since dragValue_ has precedence until the
// drag ends.
void ThemeTextureDial::setValues(double value, std::string accentHex, bool isEnabled) {
    value_ = value;
    accentHex_ = std::move(accentHex);
    isEnabled_ = isEnabled;
    queue_draw();
}

// NaN is tested for because std::clamp would hand it back unchanged: its comparisons with both
// limits are false.
double ThemeTextureDial::displayedValue() const {
    if (dragValue_)
        return *dragValue_;
    return std::isnan(value_) ? 0 : std::clamp(value_, 0.0, 1.0);
}

void ThemeTextureDial::dragged(double x, double y) {
    using namespace ThemeTextureDialGeometry;
    if (!isEnabled_)
        return;
    // No haptic engine to tick on here; the handle's jump marks the step.
    const double stepped = steppedValue(dialValue(x, y, get_width(), get_height()), stepCount_);
    // Stored before the callback runs, so a setValues call made from it cannot disturb the shown
    // step. onChange gets the stepped value, and gets it again when a move stays within the same
    // step.
    dragValue_ = stepped;
    if (onChange)
        onChange(stepped);
    queue_draw();
}

void ThemeTextureDial::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                     int& minimumBaseline, int& naturalBaseline) const {
    measureFixed(orientation, 62, 62, minimum, natural, minimumBaseline, naturalBaseline);
}

void ThemeTextureDial::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    using namespace ThemeTextureDialGeometry;
    auto* s = snapshot->gobj();
    const double w = get_width(), h = get_height();
    // At the measured size of 62 the marks lie on a radius of 21.7 and the disc has one of 19.84,
    // so the marks' centres fall just outside its edge.
    const double side = std::min(w, h), r = 0.35 * side, disc = 0.64 * side;
    const Gdk::RGBA fg = foreground(*this);
    const Gdk::RGBA accent = spaceColor(accentHex_);
    const double shown = displayedValue();
    const int current = textureStep(shown, stepCount_);

    const graphene_rect_t area = rect(0, 0, w, h);
    cairo_t* cr = gtk_snapshot_append_cairo(s, &area);
    for (int t = 0; t < stepCount_; ++t) {
        const ThemePoint p = pointForStep(t, r, w, h, stepCount_);
        const bool major = t % 4 == 0;
        // The test for a value above zero keeps mark 0 unlit at zero, where current >= t alone
        // would light it.
        const bool lit = isEnabled_ && shown > 0 && current >= t;
        setSource(cr, lit ? withAlpha(accent, 0.74) : withAlpha(fg, major ? 0.3 : 0.2));
        cairo_arc(cr, p.x, p.y, (major ? 5 : 4) / 2.0, 0, 2 * pi);
        cairo_fill(cr);
    }
    cairo_destroy(cr);

    const double dx = w / 2 - disc / 2, dy = h / 2 - disc / 2;
    pushRoundedClip(s, dx, dy, disc, disc, disc / 2);
    {
        const graphene_rect_t bounds = rect(dx, dy, disc, disc);
        const graphene_point_t from = makePoint(float(dx), float(dy));
        const graphene_point_t to = makePoint(float(dx + disc), float(dy + disc));
        const GskColorStop stops[] = {{0, rgba(withAlpha(accent, isEnabled_ ? 0.28 : 0.04))},
                                      {1, rgba(withAlpha(fg, isEnabled_ ? 0.1 : 0.06))}};
        gtk_snapshot_append_linear_gradient(s, &bounds, &from, &to, stops, 2);
        // dotPattern lays its grid out from the origin, so the origin is moved to the disc's
        // corner for that one call.
        gtk_snapshot_save(s);
        const graphene_point_t origin = makePoint(float(dx), float(dy));
        gtk_snapshot_translate(s, &origin);
        SpaceThemeDrawing::dotPattern(s, disc, disc, isEnabled_ ? 0.03 + 0.2 * shown : 0.035, 4, 1.1, fg);
        gtk_snapshot_restore(s);
    }
    gtk_snapshot_pop(s);
    strokeRounded(s, dx, dy, disc, disc, disc / 2, 1, withAlpha(fg, 0.16));

    // The handle stands on the step's mark, so a stored value between two steps is shown at one of
    // them.
    const ThemePoint p = pointForStep(current, r, w, h, stepCount_);
    Gdk::RGBA handle;
    const double level = isDark(*this) ? 1 : 0;
    handle.set_rgba(level, level, level, isEnabled_ ? 1 : 0.34);
    gtk_snapshot_save(s);
    const graphene_point_t centre = makePoint(float(p.x), float(p.y));
    gtk_snapshot_translate(s, &centre);
    // The move comes first and the turn second, so the handle turns about its own centre; the
    // other way round it would swing around the widget's corner. For the same reason the 7 by 18
    // handle is drawn from -3.5 and -9.
    gtk_snapshot_rotate(s, float(rotationDegrees(current, stepCount_)));
    pushShadow(s, isEnabled_ ? 0.18 : 0, 1, 3);
    fillRounded(s, -3.5, -9, 7, 18, 3.5, handle);
    gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

// --- buttons -------------------------------------------------------------------------

Gtk::Button* themeIconButton(const std::string& symbolName, const std::string& help,
                             std::function<void()> action) {
    auto* image = Gtk::make_managed<SymbolImage>(symbolName, 15);
    image->add_css_class("space-theme-symbol");
    auto* button = Gtk::make_managed<Gtk::Button>();
    buttonTreatment(*button, ButtonTreatment::plain);
    button->add_css_class("space-theme-icon-button");
    // Its own 22 by 24 points, in the middle of a taller row.
    button->set_valign(Gtk::Align::CENTER);
    button->set_child(*image);
    button->set_tooltip_text(help);
    setAccessibleLabel(*button, help);
    button->signal_clicked().connect(std::move(action));
    // The handler lives on the button and reaches its child by plain pointer, so the image must
    // not be replaced while the button exists. is_sensitive() counts the parents too, so the
    // symbol also fades when a whole row is disabled.
    auto dim = [button, image](Gtk::StateFlags) { image->set_opacity(button->is_sensitive() ? 0.92 : 0.34); };
    button->signal_state_flags_changed().connect(dim);
    // The signal reports changes alone, so the first look is set by hand.
    dim({});
    return button;
}

ThemeHarmonyButton::ThemeHarmonyButton(std::function<void()> action) : action_(std::move(action)) {
    set_name("space-theme-harmony");
    buttonTreatment(*this, ButtonTreatment::plain);
    add_css_class("space-theme-harmony");
    auto* image = Gtk::make_managed<SymbolImage>("point.3.connected.trianglepath.dotted", 17);
    image->add_css_class("space-theme-symbol");
    symbol_ = image;
    set_child(*image);
    setAccessibleLabel(*this, tr("Color Harmony"));
    // Clicks still arrive while isEnabled_ is false, as the widget itself stays sensitive; this
    // test is what holds the action back.
    signal_clicked().connect([this] {
        if (isEnabled_ && action_)
            action_();
    });
    // Comes after symbol_ is set, because setState uses it. Until the owner calls setState, the
    // button is disabled, with tooltip and cursor to match.
    setState(true, false);
}

// The active look needs both flags. A disabled button is drawn at 0.3 even when active; an enabled
// one at 0.94 when active and 0.54 when not.
void ThemeHarmonyButton::setState(bool isActive, bool isEnabled) {
    isActive_ = isActive;
    isEnabled_ = isEnabled;
    if (isActive && isEnabled)
        add_css_class("active");
    else
        remove_css_class("active");
    symbol_->set_opacity(!isEnabled ? 0.3 : isActive ? 0.94 : 0.54);
    set_tooltip_text(isEnabled ? tr("Auto-arrange colors") : tr("Add another color to use harmony"));
    // GTK keeps the cursor per widget: it shows while the pointer is over the
    // button and goes with it, so nothing is left pushed.
    if (isEnabled)
        set_cursor();
    else
        set_cursor("not-allowed");
}

} // namespace orvane::views
