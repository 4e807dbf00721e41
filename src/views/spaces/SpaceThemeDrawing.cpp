/*
 * Paints theme backgrounds into a GTK snapshot: soft glows, a dot texture, and the two backdrops
 * built from them. windowBackdrop is the widest entry: it lays down the base colour, then either
 * themeBackdrop or a dot texture alone. themeBackdrop in turn combines a gradient, glow and
 * dotPattern. No state is kept between calls, and what a function here pushes it also pops, so the
 * caller's snapshot stack comes back as it was.
 */
#include "views/spaces/SpaceThemeDrawing.h"

#include "models/SpaceThemeGeometry.h"
#include "models/SpaceThemePalette.h"
#include "views/ui/SpaceColorPaint.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane::views::SpaceThemeDrawing {

graphene_rect_t makeRect(float x, float y, float w, float h) {
    graphene_rect_t r;
    graphene_rect_init(&r, x, y, w, h);
    return r;
}

graphene_point_t makePoint(float x, float y) {
    graphene_point_t p;
    graphene_point_init(&p, x, y);
    return p;
}

GdkRGBA rgba(const Gdk::RGBA& color) {
    return GdkRGBA{float(color.get_red()), float(color.get_green()), float(color.get_blue()),
                   float(color.get_alpha())};
}

namespace {

Gdk::RGBA fromRgb(const SpaceRgb& rgb, double alpha) {
    Gdk::RGBA color;
    color.set_rgba(rgb.red, rgb.green, rgb.blue, alpha);
    return color;
}

void fill(GtkSnapshot* snapshot, double width, double height, const Gdk::RGBA& color) {
    const GdkRGBA c = rgba(color);
    const graphene_rect_t bounds = makeRect(0, 0, float(width), float(height));
    gtk_snapshot_append_color(snapshot, &c, &bounds);
}

// `top` composited over `bottom`, as painting one over the other does.
Gdk::RGBA over(const Gdk::RGBA& top, const Gdk::RGBA& bottom) {
    const double ta = std::clamp(double(top.get_alpha()), 0.0, 1.0);
    const double ba = std::clamp(double(bottom.get_alpha()), 0.0, 1.0);
    const double alpha = ta + ba * (1 - ta);
    Gdk::RGBA result;
    // With both colours fully transparent there is nothing to mix, and the division by alpha below
    // would be by zero.
    if (alpha <= 0) {
        result.set_rgba(0, 0, 0, 0);
        return result;
    }
    // The sum is weighted by alpha, so it is divided by the result's alpha to get a plain colour
    // back. White at 0.5 over black at 0.5 gives alpha 0.75 and a channel of 0.5 / 0.75, about
    // 0.67.
    auto channel = [&](double t, double b) { return (t * ta + b * ba * (1 - ta)) / alpha; };
    result.set_rgba(channel(top.get_red(), bottom.get_red()), channel(top.get_green(), bottom.get_green()),
                    channel(top.get_blue(), bottom.get_blue()), alpha);
    return result;
}

// The overlay blend of `top` over an opaque `bottom`, with top's alpha.
Gdk::RGBA overlaid(const Gdk::RGBA& top, const Gdk::RGBA& bottom) {
    // The backdrop picks the branch: dark ones are multiplied, light ones screened. A white source
    // turns a backdrop of 0.25 into 0.5 and one of 0.75 into 1. At 0.5 both formulas give the
    // source itself, so there is no jump.
    auto channel = [](double source, double backdrop) {
        return backdrop <= 0.5 ? 2 * backdrop * source : 1 - 2 * (1 - backdrop) * (1 - source);
    };
    Gdk::RGBA result;
    result.set_rgba(channel(top.get_red(), bottom.get_red()), channel(top.get_green(), bottom.get_green()),
                    channel(top.get_blue(), bottom.get_blue()), top.get_alpha());
    return result;
}

} // namespace

Gdk::RGBA withAlpha(Gdk::RGBA color, double alpha) {
    color.set_alpha(alpha);
    return color;
}

void dotPattern(GtkSnapshot* snapshot, double width, double height, double opacity, double spacing,
                double dotSize, const Gdk::RGBA& color) {
    const double o = dotPatternOpacity(opacity);
    // Written as a negation so that NaN is turned away as well as zero.
    if (!(o > 0))
        return;
    const auto first = firstDotPatternOrigin(width, height, spacing, dotSize);
    if (!first)
        return;
    const double r = dotSize / 2;
    auto fillDots = [&](const graphene_rect_t& bounds, const std::vector<ThemePoint>& dots, double alpha) {
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
        for (const auto& origin : dots) {
            // Starts a fresh sub-path, as cairo_arc would otherwise draw a line from the previous
            // dot to this one.
            cairo_new_sub_path(cr);
            cairo_arc(cr, origin.x + r, origin.y + r, r, 0, 2 * std::numbers::pi);
        }
        cairo_set_source_rgba(cr, color.get_red(), color.get_green(), color.get_blue(),
                              color.get_alpha() * alpha);
        // The arcs run in one direction, so under the winding rule overlapping dots fill as one
        // shape; the even-odd rule would cut holes where two overlap.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
        cairo_destroy(cr);
    };
    if (dotSize <= spacing) {
        // One cell of the grid, repeated: a window's grid is some 50,000 dots,
        // and as one path every frame that showed any of it drew them all.
        // The dots do not overlap, so the opacity goes into their colour.
        const graphene_rect_t area =
            makeRect(float(first->x), float(first->y), float(width - first->x), float(height - first->y));
        // The dot sits in the cell's top left corner and the rest is the gap: with spacing 5 and
        // size 1.2, a 5 by 5 cell. It starts at the first dot, like the area, so the repeats keep
        // the grid's phase.
        const graphene_rect_t cell =
            makeRect(float(first->x), float(first->y), float(spacing), float(spacing));
        gtk_snapshot_push_repeat(snapshot, &area, &cell);
        fillDots(cell, {*first}, o);
        gtk_snapshot_pop(snapshot);
        return;
    }
    // The opacity applies to the finished grid, so overlapping dots merge.
    gtk_snapshot_push_opacity(snapshot, o);
    // Alpha is 1 here because the pushed opacity already carries it; passing o again would apply
    // it twice.
    fillDots(makeRect(0, 0, float(width), float(height)), dotPatternOrigins(width, height, spacing, dotSize),
             1);
    gtk_snapshot_pop(snapshot);
}

void glow(GtkSnapshot* snapshot, double cx, double cy, double diameter, double startRadius, double endRadius,
          const Gdk::RGBA& color, double opacity, double blurRadius) {
    // Also turns NaN away, and keeps the division by endRadius below from being by zero.
    if (!(diameter > 0) || !(endRadius > 0))
        return;
    const double r = diameter / 2;
    const graphene_rect_t bounds = makeRect(float(cx - r), float(cy - r), float(diameter), float(diameter));
    const graphene_point_t center = makePoint(float(cx), float(cy));
    const GskColorStop stops[] = {
        {0, rgba(withAlpha(color, opacity))},
        {0.5, rgba(withAlpha(color, opacity * 0.28))},
        {1, rgba(withAlpha(color, 0))},
    };
    // The blur goes outside the clip, so the disc's cut edge is softened too.
    if (blurRadius > 0)
        gtk_snapshot_push_blur(snapshot, blurRadius);
    GskRoundedRect disc;
    gsk_rounded_rect_init_from_rect(&disc, &bounds, float(r));
    gtk_snapshot_push_rounded_clip(snapshot, &disc);
    // The start is a share of endRadius, held to 1 at most. With radii 8 and 125 it is 0.064: full
    // strength up to 8, then the middle stop halfway between the two, at 66.5, and nothing left
    // from 125 outwards.
    gtk_snapshot_append_radial_gradient(snapshot, &bounds, &center, float(endRadius), float(endRadius),
                                        float(std::min(startRadius / endRadius, 1.0)), 1, stops, 3);
    gtk_snapshot_pop(snapshot);
    if (blurRadius > 0)
        gtk_snapshot_pop(snapshot);
}

void themeBackdrop(GtkSnapshot* snapshot, double width, double height, const std::vector<std::string>& hexes,
                   double intensity, double texture, const Gdk::RGBA& foreground) {
    const auto palette = SpaceThemePalette::resolvedHexes(hexes);
    if (!palette || width <= 0 || height <= 0)
        return;
    const Gdk::RGBA colors[] = {spaceColor((*palette)[0]), spaceColor((*palette)[1]),
                                spaceColor((*palette)[2])};
    const double clampedTexture = std::isnan(texture) ? 0 : std::clamp(texture, 0.0, 1.0);
    auto content = [&] {
        const graphene_rect_t bounds = makeRect(0, 0, float(width), float(height));
        const graphene_point_t from = makePoint(0, float(height / 2));
        const graphene_point_t to = makePoint(float(width), float(height / 2));
        const GskColorStop stops[] = {
            {0, rgba(withAlpha(colors[0], 0.34 * intensity))},
            {0.5, rgba(withAlpha(colors[1], 0.3 * intensity))},
            {1, rgba(withAlpha(colors[2], 0.42 * intensity))},
        };
        gtk_snapshot_append_linear_gradient(snapshot, &bounds, &from, &to, stops, 3);
        // The glows take their colours by index from the three above, so there must not be more
        // than three of them.
        const auto glows = themeBackdropGlows(width, height);
        for (std::size_t i = 0; i < glows.size(); ++i)
            glow(snapshot, glows[i].center.x, glows[i].center.y, glows[i].diameter, 12, glows[i].endRadius,
                 colors[i], glows[i].centerOpacity * intensity, glows[i].blurRadius);
    };
    // Without texture the dots are left out altogether; their opacity starts at 0.025, so they
    // would otherwise show even at zero. At 0.5 it is 0.085.
    if (clampedTexture > 0) {
        // A blend takes two pops: what comes before the first is the bottom layer, what comes
        // between them the top one. Swapping the two would blend the backdrop over the dots.
        gtk_snapshot_push_blend(snapshot, GSK_BLEND_MODE_OVERLAY);
        content();
        gtk_snapshot_pop(snapshot);
        dotPattern(snapshot, width, height, 0.025 + 0.12 * clampedTexture, 5, 1.2, foreground);
        gtk_snapshot_pop(snapshot);
    } else {
        content();
    }
}

void windowBackdrop(GtkSnapshot* snapshot, double width, double height, const WindowBackdropModel& model,
                    const Gdk::RGBA& base, const Gdk::RGBA& foreground) {
    // The tint laid over the base once, here, rather than over the whole
    // window in every frame.
    const Gdk::RGBA tinted = model.tint ? over(fromRgb(model.tint->color, model.tint->opacity), base) : base;
    auto lower = [&] { fill(snapshot, width, height, tinted); };
    if (model.usesSetupInterface) {
        lower();
        themeBackdrop(snapshot, width, height, model.themeHexes, model.themeIntensity, model.themeTexture,
                      foreground);
        // Painted last, so it covers the theme's dots and glows as well as the base.
        if (const auto& overlay = model.readabilityOverlay)
            fill(snapshot, width, height,
                 fromRgb({overlay->red, overlay->green, overlay->blue}, overlay->alpha));
        return;
    }
    if (model.dotOpacity > 0 && tinted.get_alpha() >= 1) {
        // The texture is laid over the tinted base in overlay mode. Over one
        // opaque colour that blend gives one colour wherever a dot lies, so
        // the dots are drawn in it: the same pixels, without compositing the
        // window's whole area a second time at every frame.
        lower();
        dotPattern(snapshot, width, height, model.dotOpacity, 5, 1.2, overlaid(foreground, tinted));
    } else if (model.dotOpacity > 0) {
        // A see-through base has no single known colour beneath the dots to work out in advance,
        // so here GTK does the blend.
        gtk_snapshot_push_blend(snapshot, GSK_BLEND_MODE_OVERLAY);
        lower();
        gtk_snapshot_pop(snapshot);
        dotPattern(snapshot, width, height, model.dotOpacity, 5, 1.2, foreground);
        gtk_snapshot_pop(snapshot);
    } else {
        lower();
    }
}

} // namespace orvane::views::SpaceThemeDrawing
