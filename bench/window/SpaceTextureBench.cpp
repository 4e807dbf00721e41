// A textured Space's window backdrop, drawn as the program draws it (GSK's
// cairo renderer), beside the same backdrop without its texture: the whole
// window, as at each frame of the fade between Spaces or a resize, and one
// sidebar row's area, as when a row's hover look changes.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/bench-SpaceTextureBench

#include "window/WindowBench.h"

#include "stores/WindowBackdropModel.h"
#include "views/spaces/SpaceThemeDrawing.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

using namespace orvane;

namespace {

constexpr double kWidth = 1400, kHeight = 900;
constexpr double kTexturedOpacity = 0.145; // a Space's texture at its strongest

GskRenderer* cairoRenderer() {
    static GskRenderer* renderer = [] {
        GskRenderer* made = gsk_cairo_renderer_new();
        if (!gsk_renderer_realize(made, nullptr, nullptr)) {
            g_object_unref(made);
            return static_cast<GskRenderer*>(nullptr);
        }
        return made;
    }();
    return renderer;
}

const Gdk::RGBA& base() {
    static const Gdk::RGBA color("#EDEAF2");
    return color;
}

const Gdk::RGBA& foreground() {
    static const Gdk::RGBA color("#1E1E22");
    return color;
}

WindowBackdropModel model(double dotOpacity) {
    WindowBackdropModel model;
    model.tint = BackdropTint{{0.45, 0.35, 0.85}, 0.2};
    model.dotOpacity = dotOpacity;
    return model;
}

GskRenderNode* programBackdrop(double dotOpacity) {
    GtkSnapshot* snapshot = gtk_snapshot_new();
    views::SpaceThemeDrawing::windowBackdrop(snapshot, kWidth, kHeight, model(dotOpacity), base(),
                                             foreground());
    return gtk_snapshot_free_to_node(snapshot);
}

enum class Drawing { untextured, textured };
enum class Area { window, row };

void BM_WindowBackdrop(benchmark::State& state) {
    if (!bench::displayReady() || !cairoRenderer()) {
        state.SkipWithError("no display");
        return;
    }
    const auto drawing = Drawing(state.range(0));
    const auto area = Area(state.range(1));
    GskRenderNode* node = programBackdrop(drawing == Drawing::textured ? kTexturedOpacity : 0);
    const graphene_rect_t viewport = area == Area::window
                                         ? GRAPHENE_RECT_INIT(0, 0, float(kWidth), float(kHeight))
                                         : GRAPHENE_RECT_INIT(14, 320, 230, 36);
    for (auto _ : state) {
        GdkTexture* texture = gsk_renderer_render_texture(cairoRenderer(), node, &viewport);
        g_object_unref(texture);
    }
    gsk_render_node_unref(node);
}

BENCHMARK(BM_WindowBackdrop)
    ->ArgNames({"drawing", "area"})
    ->ArgsProduct({{int(Drawing::untextured), int(Drawing::textured)}, {int(Area::window), int(Area::row)}})
    ->Unit(benchmark::kMillisecond);

} // namespace
