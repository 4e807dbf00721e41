#pragma once

#include "stores/WindowBackdropModel.h"

#include <gdkmm/rgba.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace orvane::views {

// The themed surfaces' drawing, into a widget's snapshot.
namespace SpaceThemeDrawing {

// The dot-grid texture in `color`, one filled path at the layer's opacity;
// nothing at an opacity of 0 or below.
void dotPattern(GtkSnapshot* snapshot, double width, double height, double opacity, double spacing,
                double dotSize, const Gdk::RGBA& color);

// A Space theme as a soft field: a gradient through its three resolved
// colours, three blurred glows and an optional dot texture laid in overlay.
void themeBackdrop(GtkSnapshot* snapshot, double width, double height, const std::vector<std::string>& hexes,
                   double intensity, double texture, const Gdk::RGBA& foreground);

// The whole window backdrop: base colour, tint and texture, or the setup
// interface's strong tint, themed backdrop and readability overlay.
void windowBackdrop(GtkSnapshot* snapshot, double width, double height, const WindowBackdropModel& model,
                    const Gdk::RGBA& base, const Gdk::RGBA& foreground);

// A disc filled with a radial gradient from `color` at `opacity` to clear.
void glow(GtkSnapshot* snapshot, double cx, double cy, double diameter, double startRadius, double endRadius,
          const Gdk::RGBA& color, double opacity, double blurRadius);

Gdk::RGBA withAlpha(Gdk::RGBA color, double alpha);

// Snapshot geometry and colour in the C types GTK's drawing calls take.
graphene_rect_t makeRect(float x, float y, float w, float h);
graphene_point_t makePoint(float x, float y);
GdkRGBA rgba(const Gdk::RGBA& color);

} // namespace SpaceThemeDrawing

} // namespace orvane::views
