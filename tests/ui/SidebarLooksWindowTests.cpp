// What the sidebar and its neighbours draw, measured in both schemes on the
// render nodes and pixels of a window as the program builds it: symbols at
// their own size in the buttons that hold them, the marks of a tab drag, and
// prominent buttons that cannot be pressed.

#include "models/AISidebarMessage.h"
#include "models/ColorScheme.h"
#include "models/ShortcutDefinition.h"
#include "models/SpaceThemeAppearance.h"
#include "platform/Preferences.h"
#include "stores/BrowserStore.h"
#include "stores/KivoSidebarModel.h"
#include "stores/PageStateModel.h"
#include "stores/SpaceSetupModel.h"
#include "stores/TabDragModel.h"
#include "support/LocalHttpServer.h"
#include "support/PublishedFieldWriter.h"
#include "support/TestEnvironment.h"
#include "uisupport/ContentWindow.h"
#include "uisupport/FindWidget.h"
#include "uisupport/WindowScreenshot.h"
#include "views/InterfaceStyle.h"
#include "views/settings/ShortcutSettingsRow.h"
#include "views/sidebar/SidebarDropIndicators.h"
#include "views/spaces/SpaceComposerView.h"
#include "views/window/ContentView.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/editable.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Each test's scheme loop runs over these pairs. The first half is handed to the Space theme
// calls, the second picks the named colours and the CSS class the window must carry, so the two
// halves of a pair have to mean the same scheme.
constexpr std::pair<SpaceThemeAppearance, ColorScheme> schemes[] = {
    {SpaceThemeAppearance::light, ColorScheme::light},
    {SpaceThemeAppearance::dark, ColorScheme::dark},
};

// Channels run from 0 to 1 and are straight, not premultiplied by alpha. The default value,
// transparent black, is also what the pixel readers below give where nothing was drawn.
struct Rgba {
    double red = 0, green = 0, blue = 0, alpha = 0;
};

// Used in failure messages: colour channels print as 0 to 255, alpha stays a fraction, so
// half-opaque red reads rgba(255, 0, 0, 0.5).
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "rgba(" << std::lround(c.red * 255) << ", " << std::lround(c.green * 255) << ", "
               << std::lround(c.blue * 255) << ", " << c.alpha << ")";
}

// The opacity multiplies the alpha the named colour already has instead of replacing it: a colour
// of alpha 0.5 asked for at 0.72 comes back at 0.36.
Rgba named(ColorScheme scheme, const char* name, double opacity = 1) {
    const Gdk::RGBA c = views::InterfaceStyle::color(scheme, name);
    return {c.get_red(), c.get_green(), c.get_blue(), c.get_alpha() * opacity};
}

// `over` drawn on an opaque `under`.
Rgba over(const Rgba& top, const Rgba& under) {
    // Plain source-over mixing. A channel of 1 at alpha 0.92 over a channel of 0.5 gives 0.92 +
    // 0.5 * 0.08 = 0.96. The alpha of `under` is not looked at and the result is opaque, so
    // passing a translucent `under` gives a wrong colour.
    auto mix = [&](double a, double b) { return a * top.alpha + b * (1 - top.alpha); };
    return {mix(top.red, under.red), mix(top.green, under.green), mix(top.blue, under.blue), 1};
}

// Channels are compared straight: a faint colour's come back from
// premultiplied bytes with less precision.
bool near(const Rgba& seen, const Rgba& expected, double tolerance = 3.0 / 255) {
    // The allowed error grows as the expected colour gets fainter, up to four times. At alpha 1 a
    // channel may be off by 3/255, at 0.5 by 6/255, and from 0.25 down by 12/255. Alpha itself is
    // held to at least 0.02 either way, since 3/255 is only about 0.012.
    const double channels = tolerance / std::clamp(expected.alpha, 0.25, 1.0);
    return std::abs(seen.red - expected.red) <= channels &&
           std::abs(seen.green - expected.green) <= channels &&
           std::abs(seen.blue - expected.blue) <= channels &&
           std::abs(seen.alpha - expected.alpha) <= std::max(tolerance, 0.02);
}

// Relative luminance of an sRGB colour: each channel is made linear first, then weighted, with
// green counting most. Alpha is ignored, so a translucent colour must be laid on its background
// with `over` before it is measured.
double luminance(const Rgba& c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

// The WCAG contrast ratio. The order of the arguments does not matter, as the lighter colour
// always goes on top of the fraction: equal colours give 1, black and white give 1.05 / 0.05 = 21.
double contrast(const Rgba& a, const Rgba& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Premultiplied B, G, R, A bytes as a straight colour.
Rgba straight(const guchar* p) {
    // Dividing by alpha undoes the premultiplication: a red byte of 64 under an alpha byte of 128
    // becomes 0.251 / 0.502 = 0.5. A fully transparent pixel holds no colour to recover and would
    // divide by zero, so it returns the default value.
    const double a = p[3] / 255.0;
    if (a == 0)
        return {};
    return {p[2] / 255.0 / a, p[1] / 255.0 / a, p[0] / 255.0 / a, a};
}

// A widget's drawing as the render nodes it makes now, in its own
// coordinates: what its parent puts into the window's frame.
struct Drawing {
    // Owned by the drawing and released in its destructor. Stays null for a widget without a
    // parent, and may be null for one that draws nothing; `walk` accepts both.
    GskRenderNode* root = nullptr;
    graphene_point_t origin{0, 0};
    explicit Drawing(Gtk::Widget& widget) {
        Gtk::Widget* parent = widget.get_parent();
        if (!parent)
            return;
        graphene_point_t at{0, 0};
        // The parent's snapshot places the child at its position in the parent. Starting the walk
        // at the negated position cancels that: a child at (30, 12) starts at (-30, -12), its
        // transform adds (30, 12), and its nodes come out relative to its own top left corner.
        // Drawing outside the widget then has negative coordinates or ones past its size.
        gtk_widget_compute_point(widget.gobj(), parent->gobj(), &at, &origin);
        origin = {-origin.x, -origin.y};
        GtkSnapshot* snapshot = gtk_snapshot_new();
        // Snapshotting through the parent, not by calling the widget's own drawing code, brings in
        // what GTK adds around it, such as its CSS background, borders and opacity.
        gtk_widget_snapshot_child(parent->gobj(), widget.gobj(), snapshot);
        root = gtk_snapshot_free_to_node(snapshot);
    }
    ~Drawing() {
        if (root)
            gsk_render_node_unref(root);
    }
    // A copy would share `root`, and both destructors would release the same reference.
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
};

// One node of a drawing with the offset and opacity it is drawn at.
struct Placed {
    // Borrowed from the tree of the `Drawing` it was found in, without a reference of its own, so
    // a `Placed` must not outlive that drawing.
    GskRenderNode* node;
    graphene_point_t offset;
    double opacity;
    // A node's own bounds are in the coordinates of its nearest transform; adding the offset
    // gathered on the way down puts them in the widget's coordinates.
    graphene_rect_t bounds() const {
        graphene_rect_t b;
        gsk_render_node_get_bounds(node, &b);
        b.origin.x += offset.x;
        b.origin.y += offset.y;
        return b;
    }
};

// The one child of a node that only wraps its drawing: clips, colour
// changes, shadows, debug marks. None for any other node.
GskRenderNode* wrappedChild(GskRenderNode* node) {
    // The walk goes through these wrappers without applying them: bounds are not cut by a clip,
    // and pixels read from a texture below a colour matrix are those from before the matrix. The
    // null for other nodes ends the walk there, which also makes leaves such as textures and cairo
    // nodes stop by themselves.
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_COLOR_MATRIX_NODE:
        return gsk_color_matrix_node_get_child(node);
    case GSK_CLIP_NODE:
        return gsk_clip_node_get_child(node);
    case GSK_ROUNDED_CLIP_NODE:
        return gsk_rounded_clip_node_get_child(node);
    case GSK_SHADOW_NODE:
        return gsk_shadow_node_get_child(node);
    case GSK_DEBUG_NODE:
        return gsk_debug_node_get_child(node);
    default:
        return nullptr;
    }
}

// Every node below `node`, parents first. Transforms here are translations.
void walk(GskRenderNode* node, graphene_point_t offset, double opacity,
          const std::function<void(const Placed&)>& visit) {
    if (!node)
        return;
    // The visitor sees a node with the offset and opacity gathered above it, before the node's own
    // transform or opacity is added. Those only affect its children.
    visit({node, offset, opacity});
    switch (gsk_render_node_get_node_type(node)) {
    case GSK_CONTAINER_NODE:
        for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
            walk(gsk_container_node_get_child(node, i), offset, opacity, visit);
        break;
    case GSK_TRANSFORM_NODE: {
        float dx = 0, dy = 0;
        GskTransform* transform = gsk_transform_node_get_transform(node);
        // GSK orders its transform categories from general to simple, so this accepts a
        // translation or the identity. A scale or rotation fails the test, because offsets alone
        // could no longer tell where the nodes below are drawn.
        EXPECT_GE(gsk_transform_get_category(transform), GSK_TRANSFORM_CATEGORY_2D_TRANSLATE);
        gsk_transform_to_translate(transform, &dx, &dy);
        walk(gsk_transform_node_get_child(node), {offset.x + dx, offset.y + dy}, opacity, visit);
        break;
    }
    case GSK_OPACITY_NODE:
        // Opacities multiply on the way down: a node inside 0.5 inside 0.5 is drawn at 0.25.
        walk(gsk_opacity_node_get_child(node), offset, opacity * gsk_opacity_node_get_opacity(node), visit);
        break;
    default:
        walk(wrappedChild(node), offset, opacity, visit);
        break;
    }
}

// Results keep the order of the walk, which for siblings in a container is the order they are
// drawn in. They point into `drawing`, so it must be kept alive while they are used.
std::vector<Placed> nodesOf(const Drawing& drawing, GskRenderNodeType type) {
    std::vector<Placed> found;
    walk(drawing.root, drawing.origin, 1, [&](const Placed& placed) {
        if (gsk_render_node_get_node_type(placed.node) == type)
            found.push_back(placed);
    });
    return found;
}

// The strongest pixel of a texture: the colour a symbol is drawn in.
Rgba strongestPixel(GdkTexture* texture) {
    // The download is premultiplied, four bytes a pixel with alpha last, in rows of exactly width
    // * 4 bytes. Only alpha is compared, and the first of equally strong pixels wins. For a symbol
    // in one colour this picks a pixel the shape covers most, away from its soft edges. A texture
    // with nothing in it gives the default value.
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    std::vector<guchar> data(static_cast<std::size_t>(width * height * 4));
    gdk_texture_download(texture, data.data(), static_cast<gsize>(width * 4));
    const guchar* best = data.data();
    for (std::size_t i = 0; i < data.size(); i += 4)
        if (data[i + 3] > best[3])
            best = &data[i];
    return straight(best);
}

// The pixel a cairo node drew at a point of the drawing, played back from
// its recording.
Rgba cairoPixel(const Placed& placed, double x, double y) {
    // The surface belongs to the node and is not released here. It is null if the node never had
    // anything drawn into it.
    cairo_surface_t* drawn = gsk_cairo_node_get_surface(placed.node);
    if (!drawn)
        return {};
    cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(pixel);
    // Shifts the recording so that the wanted pixel lands on the single pixel of the image. The
    // point is first brought into the node's coordinates and then floored: 9.5 with an offset of 0
    // reads the pixel from 9 to 10. The tests below therefore aim at pixel middles, such as 3.5
    // for the fourth column.
    cairo_set_source_surface(cr, drawn, -std::floor(x - placed.offset.x), -std::floor(y - placed.offset.y));
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing; without the flush the bytes read on the next line might not
    // have it yet. They must also be read before the surface is destroyed.
    cairo_surface_flush(pixel);
    const Rgba seen = straight(cairo_image_surface_get_data(pixel));
    cairo_surface_destroy(pixel);
    return seen;
}

// The first widget on screen with this name: the sidebar keeps the pages of
// Spaces shown before, unmapped.
Gtk::Widget* shownNamed(Gtk::Widget& root, const std::string& name) {
    // An unmapped widget ends the search of its whole branch, not just of itself. Callers use this
    // both ways: to wait for a widget to appear and, with a negation, to wait until it is gone.
    if (!root.get_mapped())
        return nullptr;
    if (root.get_name().raw() == name)
        return &root;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = shownNamed(*child, name))
            return found;
    return nullptr;
}

// Gives matches in tree order, parents before children, and does not look at whether they are
// mapped. Callers pick by position, so the order of the widgets in the tree matters to them.
std::vector<Gtk::Widget*> withClass(Gtk::Widget& root, const char* cssClass) {
    std::vector<Gtk::Widget*> found;
    std::function<void(Gtk::Widget&)> walkTree = [&](Gtk::Widget& widget) {
        if (widget.has_css_class(cssClass))
            found.push_back(&widget);
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            walkTree(*child);
    };
    walkTree(root);
    return found;
}

// Waits for the window to draw a frame, so styles set since are applied.
void settle(Gtk::Widget& widget) {
    // The assertion only leaves this helper, not the test that calls it. That is why callers wrap
    // it in ASSERT_NO_FATAL_FAILURE.
    runMainLoopFor(0.15);
    ASSERT_TRUE(screenshot(widget));
}

// Waits for the window's next frame.
void nextFrame(Gtk::Widget& window) {
    // A widget has a frame clock only while it is realized. Without one there is no signal to wait
    // for, so a short turn of the main loop stands in.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window.gobj());
    if (!clock) {
        runMainLoopFor(0.05);
        return;
    }
    bool painted = false;
    // The swapped connection passes the address of the local flag as the handler's first argument.
    // The handler must be disconnected before returning, or a later frame would write to a
    // variable that is gone. The handler is connected before the redraw is queued so that this
    // frame cannot be missed.
    const gulong handler = g_signal_connect_swapped(clock, "after-paint",
                                                    G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    window.queue_draw();
    // The result is dropped: a window that paints no frame in this time does not fail here, and it
    // is left to the caller's checks to notice.
    runMainLoopUntil([&] { return painted; }, 2);
    g_signal_handler_disconnect(clock, handler);
}

// The widget `find` gives once a frame has passed and shows the same one:
// a page's news makes the sidebar's rows and tiles again.
Gtk::Widget* steady(Gtk::Widget& window, const std::function<Gtk::Widget*()>& find) {
    // `find` runs again after the frame because the first widget may have been replaced meanwhile;
    // its pointer is only compared, not followed, until the second search has confirmed it.
    // Finding nothing counts as a try too, so this also waits for a widget that is yet to appear.
    // After 40 tries the answer is null, which callers assert on.
    for (int tries = 0; tries < 40; ++tries) {
        Gtk::Widget* found = find();
        nextFrame(window);
        if (found && found == find())
            return found;
    }
    return nullptr;
}

// A symbol is drawn once, at its own size, on whole pixels of the screen
// and centred in the widget that holds it.
void expectOwnSize(Gtk::Widget& holder, int size, std::optional<Rgba> colour) {
    ASSERT_TRUE(holder.get_mapped());
    Drawing drawing(holder);
    auto textures = nodesOf(drawing, GSK_TEXTURE_NODE);
    // More than one texture would mean a second symbol or a doubled one, and none would mean the
    // symbol is not drawn as a texture; both make the checks on `textures[0]` meaningless, so the
    // helper stops.
    ASSERT_EQ(textures.size(), 1u) << "one symbol";
    const auto bounds = textures[0].bounds();
    const int scale = holder.get_scale_factor();
    GdkTexture* texture = gsk_texture_node_get_texture(textures[0].node);
    EXPECT_NEAR(bounds.size.width, size, 0.01);
    EXPECT_NEAR(bounds.size.height, size, 0.01);
    // Bounds are in points and the texture in device pixels. A symbol of size 15 at scale 2 needs
    // a texture 30 wide; one of 15 stretched to the same bounds would pass the size checks above
    // but look blurred.
    EXPECT_EQ(gdk_texture_get_width(texture), size * scale) << "drawn at the screen's pixels, not scaled";
    // At scale 2 an origin of 6.5 is on a whole pixel, at scale 1 it is not.
    EXPECT_NEAR(bounds.origin.x * scale, std::round(bounds.origin.x * scale), 0.01) << "on whole pixels";
    EXPECT_NEAR(bounds.origin.y * scale, std::round(bounds.origin.y * scale), 0.01) << "on whole pixels";
    // Half a point of slack is needed because whole pixels and exact centring can conflict: at
    // scale 1 a symbol of 15 in a holder 28 wide would start at 6.5, so it starts at 6 or 7 and
    // its middle is 0.5 off.
    EXPECT_NEAR(bounds.origin.x + size / 2.0, holder.get_width() / 2.0, 0.5) << "centred across";
    EXPECT_NEAR(bounds.origin.y + size / 2.0, holder.get_height() / 2.0, 0.5) << "centred down";
    if (colour) {
        // A small symbol may cover no pixel whole: its strongest pixel is a
        // little fainter than the colour.
        Rgba seen = strongestPixel(texture);
        // The texture knows nothing of opacity nodes above it, so their product is applied here.
        // The channels are then compared using the expected alpha, and the real alpha separately
        // in a lopsided range: for an expected 0.5, from 0.425 to 0.52.
        seen.alpha *= textures[0].opacity;
        EXPECT_TRUE(near({seen.red, seen.green, seen.blue, colour->alpha}, *colour) &&
                    seen.alpha <= colour->alpha + 0.02 && seen.alpha >= colour->alpha * 0.85)
            << seen << " against " << *colour;
    }
}

// Whether anything in the drawing is in GTK's own green of a drop target.
bool drawsDropGreen(const Drawing& drawing) {
    // Compares colour only and skips fully transparent entries, which leave nothing on screen. Any
    // visible strength counts, so a faint outline is caught as well.
    auto isGreen = [](const GdkRGBA& c) {
        return c.alpha > 0 && std::abs(c.red - 0x2e / 255.0) < 0.02 &&
               std::abs(c.green - 0xc2 / 255.0) < 0.02 && std::abs(c.blue - 0x7e / 255.0) < 0.02;
    };
    bool green = false;
    walk(drawing.root, drawing.origin, 1, [&](const Placed& placed) {
        switch (gsk_render_node_get_node_type(placed.node)) {
        case GSK_INSET_SHADOW_NODE:
            green |= isGreen(*gsk_inset_shadow_node_get_color(placed.node));
            break;
        case GSK_OUTSET_SHADOW_NODE:
            green |= isGreen(*gsk_outset_shadow_node_get_color(placed.node));
            break;
        case GSK_BORDER_NODE:
            // Each side of a border has its own width and colour. A side of width 0 still carries
            // a colour but draws nothing, so it must not count.
            for (int side = 0; side < 4; ++side)
                green |= gsk_border_node_get_widths(placed.node)[side] > 0 &&
                         isGreen(gsk_border_node_get_colors(placed.node)[side]);
            break;
        case GSK_COLOR_NODE:
            green |= isGreen(*gsk_color_node_get_color(placed.node));
            break;
        default:
            break;
        }
    });
    return green;
}

// Gives each test a profile past the first run and a local server for its pages. The last test
// undoes the first part for its onboarding pass.
class SidebarLooksTest : public EnvironmentTest {
protected:
    void SetUp() override { skipFirstRun(env); }

    // A tab on a page of the test's server, titled as the page titles it.
    Uuid open(BrowserStore& store, const std::string& title) {
        // The page must be served before the tab is made, as the new tab may load it at once.
        // Setting the title on the tab as well means the sidebar need not wait for the page to
        // report it. The titles matter: the tests look rows and tiles up by them in lower case, so
        // "Bravo" is found as tab-row-bravo.
        server.serve("/" + title, "<title>" + title + "</title><body>" + title);
        const auto url = *Url::parse(server.url("/" + title));
        auto id = store.newTab(url).id;
        store.setURL(url, title, id);
        return id;
    }

    // True for a window with no tabs, too. Tests wait for this because a page that is still
    // loading keeps changing the sidebar while it is measured.
    static bool loaded(BrowserWindowModel& window) {
        const auto& tabs = window.store().tabs();
        return std::none_of(tabs.begin(), tabs.end(),
                            [&](const BrowserTab& t) { return window.pageState().isLoading(t.id); });
    }

    LocalHttpServer server;
};

} // namespace

TEST_F(SidebarLooksTest, SymbolsInButtonsAreDrawnAtTheirOwnSizeSharpAndCentred) {
    ContentWindow shown(1200, 800);
    ASSERT_TRUE(shown.waitUntilShown());
    views::ContentView& content = shown.content();
    BrowserStore& store = content.store();
    BrowserWindowModel& owners = content.windowModel();
    const Uuid saved = open(store, "Saved");
    store.toggleFavorite(saved);
    open(store, "Reading");
    // A question and its finished reply, with the reply's actions under it.
    content.openAISidebar();
    AISidebarMessage question, reply;
    question.text = "What is this page?";
    reply.role = AISidebarMessageRole::assistant;
    reply.text = "A page of the test.";
    // Writes the conversation straight into the model's published field, so the reply and the
    // buttons under it show without a message being sent.
    setField(owners.kivoSidebar().messages, std::vector<AISidebarMessage>{question, reply});
    // A row of the shortcut settings, in a window of its own.
    Gtk::Window settings;
    auto* shortcut = Gtk::make_managed<views::ShortcutSettingsRow>(
        store.preferences(), ShortcutDefinition(ShortcutDefinition::toggleAISidebar));
    settings.set_child(*shortcut);
    settings.set_default_size(640, 60);
    settings.present();

    Gtk::Window& window = shown.window();
    for (auto [appearance, scheme] : schemes) {
        SCOPED_TRACE(views::InterfaceStyle::schemeClass(scheme));
        owners.spaceSetup().previewSpaceThemeAppearance(appearance);
        // The theme preview reaches the main window only by way of its own model; the settings row
        // sits in a separate window and has to be given the scheme by hand.
        views::InterfaceStyle::applyScheme(*shortcut, scheme);
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return window.has_css_class(views::InterfaceStyle::schemeClass(scheme)) && loaded(owners);
            },
            10));
        ASSERT_NO_FATAL_FAILURE(settle(settings));
        const Rgba icon = named(scheme, "tertiaryLabel");
        // Widgets are given as searches, not pointers, because they may be made again between
        // building this table and measuring them. An empty colour means that only size, sharpness
        // and position are checked. The table is built inside the scheme loop since its colours
        // depend on the scheme.
        struct Case {
            const char* name;
            std::function<Gtk::Widget*()> find;
            int size;
            std::optional<Rgba> colour;
        } cases[] = {
            {"favorite tile", [&] { return shownNamed(content, "favorite-tile-saved"); }, 20,
             named(scheme, "sidebarTextSecondary")},
            {"downloads", [&] { return shownNamed(content, "space-strip-downloads"); }, 16, std::nullopt},
            {"new conversation", [&] { return shownNamed(content, "agent-new-conversation-button"); }, 15,
             Rgba{icon.red, icon.green, icon.blue, icon.alpha * 0.72}},
            {"close the panel", [&] { return shownNamed(content, "agent-close-button"); }, 18,
             Rgba{icon.red, icon.green, icon.blue, icon.alpha * 0.72}},
            {"add context", [&] { return shownNamed(content, "agent-add-context-button"); }, 17, icon},
            {"dictate", [&] { return shownNamed(content, "agent-dictation-button"); }, 17, icon},
            {"send, with nothing to send", [&] { return shownNamed(content, "agent-send-button"); }, 17,
             Rgba{icon.red, icon.green, icon.blue, icon.alpha * 0.58}},
            {"thumbs up", [&] { return shownNamed(content, "agent-feedback-up"); }, 13,
             named(scheme, "secondaryLabel")},
            {"thumbs down", [&] { return shownNamed(content, "agent-feedback-down"); }, 13,
             named(scheme, "secondaryLabel")},
            {"copy as text", [&] { return shownNamed(content, "agent-copy-text"); }, 13,
             named(scheme, "secondaryLabel")},
            {"shortcut's command", [&] { return withClass(*shortcut, "shortcut-row-symbol").at(0); }, 14,
             named(scheme, "secondaryLabel")},
            {"remove shortcut", [&] { return withClass(*shortcut, "shortcut-row-action").at(0); }, 16,
             std::nullopt},
            {"reset shortcut", [&] { return withClass(*shortcut, "shortcut-row-action").at(1); }, 16,
             std::nullopt},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Gtk::Widget* holder = steady(window, c.find);
            ASSERT_TRUE(holder);
            expectOwnSize(*holder, c.size, c.colour);
        }

        // The icon picker's clear button, in the composer's popover.
        owners.spaceSetup().beginSpaceCreation();
        auto* composer = dynamic_cast<views::SpaceComposerView*>(shownNamed(content, "space-composer"));
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                composer = dynamic_cast<views::SpaceComposerView*>(shownNamed(content, "space-composer"));
                return composer && composer->get_mapped();
            },
            5));
        composer->composer().selectAppearance(appearance);
        auto* iconButton = dynamic_cast<Gtk::Button*>(shownNamed(*composer, "space-icon-button"));
        ASSERT_TRUE(iconButton);
        // Emitting the signal runs the button's handlers without a pointer, so the test does not
        // depend on where the pointer is or on what lies over the button.
        g_signal_emit_by_name(iconButton->gobj(), "clicked");
        Gtk::Widget* clear = nullptr;
        // The predicate also stores the widget, so `clear` is the one that ended the wait. The
        // popover is a child of the composer in the widget tree, which is why a search from the
        // composer reaches into it.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (clear = shownNamed(*composer, "space-icon-clear")) && clear->get_mapped(); }, 5));
        ASSERT_NO_FATAL_FAILURE(settle(*clear));
        {
            SCOPED_TRACE("clear icon");
            expectOwnSize(*clear, 15, std::nullopt);
        }
        // The composer has to be gone before the next scheme starts, or the search there could
        // find the old one and measure it in the wrong appearance.
        owners.spaceSetup().dismissSpaceSetup();
        ASSERT_TRUE(runMainLoopUntil([&] { return !shownNamed(content, "space-composer"); }, 5));
    }
    owners.spaceSetup().clearSpaceThemePreview();
    settings.destroy();
    shown.destroy();
    // Past GTK's tooltip delay: the pointer rests at the screen's middle, on
    // the last icon picker, which was open when its composer went.
    runMainLoopFor(0.7);
}

TEST_F(SidebarLooksTest, DropMarksLieWhereTheLiveIndicatorSaysInTheSchemesColours) {
    ContentWindow shown(1000, 700);
    ASSERT_TRUE(shown.waitUntilShown());
    views::ContentView& content = shown.content();
    BrowserStore& store = content.store();
    BrowserWindowModel& owners = content.windowModel();
    TabDragModel& drag = owners.tabDrag();
    const Uuid one = open(store, "One"), two = open(store, "Two");
    const Uuid dragged = open(store, "Dragged");
    store.toggleFavorite(one);
    store.toggleFavorite(two);
    const Uuid bravo = open(store, "Bravo");
    open(store, "Charlie");
    ASSERT_TRUE(runMainLoopUntil([&] { return loaded(owners); }, 10));
    // The model is driven directly: with a drag begun, each case sets the indicator the way a
    // moving pointer would, without real pointer events.
    drag.beginTabDrag(dragged);

    using Placement = SidebarTabDropPlacement;
    using Edge = SidebarTabDropEdge;
    enum class Mark { top, split, bottom, leading, trailing, end };
    // What is told to the model on the left, the mark it has to produce on the right. The end of
    // the tabs is a regular placement with no target; the tile cases are favorites, whose marks
    // stand upright beside the tile.
    struct Case {
        const char* what;
        Placement placement;
        std::optional<Uuid> target;
        Edge edge;
        Mark mark;
    } cases[] = {
        {"before a row", Placement::regular(), bravo, Edge::before, Mark::top},
        {"beside a row", Placement::regular(), bravo, Edge::split, Mark::split},
        {"after a row", Placement::regular(), bravo, Edge::after, Mark::bottom},
        {"before a tile", Placement::favorites(), two, Edge::before, Mark::leading},
        {"after a tile", Placement::favorites(), one, Edge::after, Mark::trailing},
        {"the end of the tabs", Placement::regular(), std::nullopt, Edge::after, Mark::end},
    };
    Gtk::Window& window = shown.window();
    for (auto [appearance, scheme] : schemes) {
        SCOPED_TRACE(views::InterfaceStyle::schemeClass(scheme));
        owners.spaceSetup().previewSpaceThemeAppearance(appearance);
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return window.has_css_class(views::InterfaceStyle::schemeClass(scheme)); }, 5));
        const Rgba accent = named(scheme, "accent");
        // Sets the alpha outright, unlike the opacity given to `named`, which would be multiplied
        // by the accent's own.
        auto tint = [&](double opacity) { return Rgba{accent.red, accent.green, accent.blue, opacity}; };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            drag.updateSidebarDropIndicator(c.placement, c.target, c.edge);
            const bool tile = c.mark == Mark::leading || c.mark == Mark::trailing;
            const std::string holderName = c.mark == Mark::end ? "sidebar-tabs-section"
                                           : tile
                                               ? (c.target == one ? "favorite-tile-one" : "favorite-tile-two")
                                               : "tab-row-bravo";
            // The marks a frame has drawn and laid out: a page's news makes
            // the sidebar's rows and tiles again.
            auto find = [&]() -> Gtk::Widget* {
                // The marks of a row or tile are looked for from its parent, since they need not
                // be inside the named widget itself; for the end of the tabs the section is
                // searched directly. The flags are checked because a marks widget can exist with
                // no mark to show, and finding that one would measure an empty drawing.
                auto* named = shownNamed(content, holderName);
                Gtk::Widget* scope = named && c.mark != Mark::end ? named->get_parent() : named;
                auto marked = [](views::SidebarDropMarks& m) {
                    return m.flags() != views::SidebarDropMarkFlags{};
                };
                auto* found = scope ? findWidget<views::SidebarDropMarks>(*scope, marked) : nullptr;
                return found && found->get_mapped() ? found : nullptr;
            };
            auto* marks = dynamic_cast<views::SidebarDropMarks*>(steady(window, find));
            ASSERT_TRUE(marks);
            Drawing drawing(*marks);
            const double w = marks->get_width(), h = marks->get_height();
            auto cairo = nodesOf(drawing, GSK_CAIRO_NODE);
            auto shadows = nodesOf(drawing, GSK_SHADOW_NODE);
            // One cairo node holds the whole mark. The walk passes through a shadow node to it, so
            // its bounds below are those of the mark alone, without the spread of the shadow.
            ASSERT_EQ(cairo.size(), 1u);
            const auto b = cairo[0].bounds();
            if (c.mark == Mark::split) {
                // The whole row, its outline centred on the row's edge; no shadow.
                EXPECT_NEAR(b.origin.x, -0.5, 0.01);
                // An outline 1 point wide centred on the edge reaches 0.5 out on both sides, hence
                // a start of -0.5 and a size 1 larger than the row.
                EXPECT_NEAR(b.size.width, w + 1, 0.01);
                EXPECT_NEAR(b.size.height, h + 1, 0.01);
                EXPECT_TRUE(shadows.empty());
                const Rgba fill = cairoPixel(cairo[0], w / 2, h / 2);
                EXPECT_TRUE(near(fill, named(scheme, "sidebarControlFillDropTarget"))) << fill;
                // Half the outline lies outside the row, in the tint alone.
                const Rgba edge = cairoPixel(cairo[0], w / 2, h + 0.25);
                EXPECT_TRUE(near({edge.red, edge.green, edge.blue, 0.31}, tint(0.31))) << edge;
                // The sampled pixel runs from h to h + 1 and the outline covers only its first
                // half, so a tint of 0.62 arrives as 0.31. The colour is compared at that alpha
                // and the strength separately, with more slack for antialiasing.
                EXPECT_NEAR(edge.alpha, 0.62 / 2, 0.08) << edge;
                continue;
            }
            ASSERT_EQ(shadows.size(), 1u) << "the line's shadow";
            const GskShadow* shadow = gsk_shadow_node_get_shadow(shadows[0].node, 0);
            EXPECT_TRUE(
                near({shadow->color.red, shadow->color.green, shadow->color.blue, shadow->color.alpha},
                     tint(0.22)));
            EXPECT_FLOAT_EQ(shadow->radius, 3);
            if (tile) {
                // 2 points wide, 14 shorter than the tile, 2 to 4 points outside its edge.
                EXPECT_NEAR(b.origin.x, c.mark == Mark::leading ? -4 : w + 2, 0.01);
                EXPECT_NEAR(b.size.width, 2, 0.01);
                EXPECT_NEAR(b.origin.y, 7, 0.01);
                EXPECT_NEAR(b.size.height, h - 14, 0.01);
                EXPECT_EQ(std::pair(shadow->dx, shadow->dy), std::pair(1.f, 0.f));
                const Rgba line = cairoPixel(cairo[0], b.origin.x + 1, h / 2);
                EXPECT_TRUE(near(line, tint(0.82))) << line;
                continue;
            }
            // A ring and a line, 7 points high: inset 8 points at a row's
            // ends, reaching 2 points past its top or bottom edge.
            const double inset = c.mark == Mark::end ? 0 : 8;
            // In a row 36 high the top mark spans -2 to 5 and the bottom one 31 to 38. The mark at
            // the end of the tabs has no edge to straddle: it is centred in its widget and takes
            // the full width.
            const double top = c.mark == Mark::top ? -2 : c.mark == Mark::bottom ? h - 5 : (h - 7) / 2;
            EXPECT_NEAR(b.origin.x, inset, 0.01);
            EXPECT_NEAR(b.size.width, w - 2 * inset, 0.01);
            EXPECT_NEAR(b.origin.y, top, 0.01);
            EXPECT_NEAR(b.size.height, 7, 0.01);
            EXPECT_EQ(std::pair(shadow->dx, shadow->dy), std::pair(0.f, 1.f));
            const Rgba centre = cairoPixel(cairo[0], inset + 3.5, top + 3.5);
            EXPECT_TRUE(near(centre, named(scheme, "sidebarBackground"))) << "the ring's centre: " << centre;
            const Rgba ring = cairoPixel(cairo[0], inset + 1.5, top + 3.5);
            // The ring's tint is expected over the background colour, not over nothing, so the
            // pixel is opaque: the ring hides whatever is under it. The line further along is
            // checked as a bare tint of 0.82.
            EXPECT_TRUE(near(ring, over(tint(0.92), named(scheme, "sidebarBackground"))))
                << "the ring: " << ring;
            const Rgba line = cairoPixel(cairo[0], inset + (w - 2 * inset) / 2, top + 3);
            EXPECT_TRUE(near(line, tint(0.82))) << "the line: " << line;
            // The last column inside the mark's bounds: in a row 200 wide with an inset of 8, the
            // pixel from 191 to 192. Some alpha is allowed for a soft line end.
            const Rgba past = cairoPixel(cairo[0], w - inset - 0.5, top + 3);
            EXPECT_LT(past.alpha, 0.3) << "the line stops a point short of the end, towards the ring";
        }

        // No drop target of the sidebar takes the toolkit's drop outline.
        drag.updateSidebarDropIndicator(Placement::regular(), bravo, Edge::before);
        std::vector<Gtk::Widget*> targets;
        // Rows and tiles are checked through their parents as well, because the widget that
        // accepts the drop may be the one around the named button. The tile is therefore in the
        // list twice, once as itself and once by its parent.
        for (const char* name : {"tab-row-bravo", "favorite-tile-one"})
            if (auto* found = shownNamed(content, name))
                targets.push_back(found->get_parent());
        for (const char* name : {"favorite-tile-one", "sidebar-tabs-section", "space-button-testingbot"})
            targets.push_back(shownNamed(content, name));
        for (auto* target : targets) {
            ASSERT_TRUE(target);
            // GTK sets this state on a widget while a drop over it is accepted, and themes style
            // it. Setting it by hand brings that styling up without a real drag; `false` keeps the
            // widget's other states. The frame drawn by `settle` applies the styles before they
            // are read, and the state is taken off again for the next scheme.
            target->set_state_flags(Gtk::StateFlags::DROP_ACTIVE, false);
        }
        ASSERT_NO_FATAL_FAILURE(settle(window));
        for (auto* target : targets) {
            Drawing drawing(*target);
            EXPECT_FALSE(drawsDropGreen(drawing)) << target->get_name() << " draws the drop outline";
            target->unset_state_flags(Gtk::StateFlags::DROP_ACTIVE);
        }
    }
    drag.finishTabDrag();
    owners.spaceSetup().clearSpaceThemePreview();
    shown.destroy();
    runMainLoopFor(0.2);
}

namespace {

// The pixels of a widget's window as drawn by its next frame.
struct Pixels {
    int width = 0, height = 0;
    std::vector<guchar> data;
    explicit Pixels(Gtk::Widget& window) {
        auto texture = screenshot(window);
        if (!texture)
            return;
        width = texture->get_width();
        height = texture->get_height();
        data.resize(static_cast<std::size_t>(width * height * 4));
        texture->download(data.data(), static_cast<gsize>(width * 4));
    }
    // Does not check its range: x and y must lie inside the picture.
    Rgba at(int x, int y) const { return straight(&data[static_cast<std::size_t>((y * width + x) * 4)]); }
    // The commonest colour inside a rectangle: the fill a text is drawn on.
    Rgba fill(const graphene_rect_t& r) const {
        // Counting exact 8-bit colours works because a flat fill repeats one value, while the soft
        // edges of letters scatter over many. The rectangle must cover at least one pixel, or
        // there is no commonest colour to return. Alpha is dropped and the result is opaque, as
        // `contrast` and `over` expect.
        std::map<std::array<int, 3>, int> counts;
        for (int y = int(r.origin.y); y < int(r.origin.y + r.size.height); ++y)
            for (int x = int(r.origin.x); x < int(r.origin.x + r.size.width); ++x) {
                const Rgba c = at(x, y);
                ++counts[{int(std::lround(c.red * 255)), int(std::lround(c.green * 255)),
                          int(std::lround(c.blue * 255))}];
            }
        auto most = std::max_element(counts.begin(), counts.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
        return {most->first[0] / 255.0, most->first[1] / 255.0, most->first[2] / 255.0, 1};
    }
};

// A prominent button's fill and its label over it.
struct ButtonLook {
    Rgba fill;
    double labelContrast = 0;
};

// Takes a fresh picture of the window on every call, so it shows the button's present state. It
// returns a value and so cannot use ASSERT; it records a failure and returns a look whose contrast
// is 0, which also fails the callers' minimum.
ButtonLook lookOf(Gtk::Widget& window, Gtk::Button& button) {
    ButtonLook look;
    Pixels pixels(window);
    graphene_rect_t r;
    if (pixels.data.empty() || !gtk_widget_compute_bounds(GTK_WIDGET(button.gobj()), window.gobj(), &r)) {
        ADD_FAILURE() << "the button is not drawn";
        return look;
    }
    look.fill =
        pixels.fill(GRAPHENE_RECT_INIT(r.origin.x + 4, r.origin.y + 4, r.size.width - 8, r.size.height - 8));
    auto* label = findWidget<Gtk::Label>(button);
    if (!label) {
        ADD_FAILURE() << "no label";
        return look;
    }
    // The label's colour is taken from its style, not from pixels, as thin letters may have no
    // pixel at full strength. It can be translucent, so it is laid on the measured fill before the
    // two are compared.
    const Gdk::RGBA c = label->get_style_context()->get_color();
    look.labelContrast =
        contrast(over({c.get_red(), c.get_green(), c.get_blue(), c.get_alpha()}, look.fill), look.fill);
    return look;
}

} // namespace

TEST_F(SidebarLooksTest, AProminentButtonThatCannotBePressedLooksDisabledAndReads) {
    // The first run's import button with no browser to import from, on a
    // fresh profile, then the Space composer's button before a name is typed.
    for (const char* surface : {"onboarding-import-bookmarks", "space-primary-button"}) {
        SCOPED_TRACE(surface);
        const bool onboarding = std::string(surface) == "onboarding-import-bookmarks";
        if (onboarding) {
            // SetUp has already skipped the first run. Removing these keys before the window is
            // built brings it back.
            for (const char* key : {"Orvane.InitialOnboarding.Step", "Orvane.InitialOnboarding.Completed",
                                    "Orvane.HasCompletedAccountChoice"})
                Preferences::standard().remove(key);
            env.setVariable("ORVANE_UI_TESTING_FIXTURE", "persisted-workspace");
        } else {
            // The onboarding pass has removed the preferences that skip the first run, so they are
            // set again before this window is built.
            skipFirstRun(env);
            Preferences::standard().setBool("Orvane.InitialOnboarding.Completed", true);
        }
        ContentWindow shown(900, 640);
        ASSERT_TRUE(shown.waitUntilShown());
        views::ContentView& content = shown.content();
        BrowserWindowModel& owners = content.windowModel();
        Gtk::Window& window = shown.window();
        if (onboarding) {
            Gtk::Button* begin = nullptr;
            ASSERT_TRUE(runMainLoopUntil(
                [&] {
                    return (begin =
                                dynamic_cast<Gtk::Button*>(shownNamed(content, "onboarding-get-started")));
                },
                5));
            // The import button is not on the first page; this moves the onboarding on to it.
            g_signal_emit_by_name(begin->gobj(), "clicked");
        }
        for (auto [appearance, scheme] : schemes) {
            SCOPED_TRACE(views::InterfaceStyle::schemeClass(scheme));
            if (onboarding) {
                views::InterfaceStyle::applyScheme(content, scheme);
            } else {
                // The composer previews the appearance chosen in it.
                owners.spaceSetup().beginSpaceCreation();
                views::SpaceComposerView* composer = nullptr;
                ASSERT_TRUE(runMainLoopUntil(
                    [&] {
                        return (composer = dynamic_cast<views::SpaceComposerView*>(
                                    shownNamed(content, "space-composer")));
                    },
                    5));
                // Chosen anew for each scheme in a new composer. The window then follows the
                // composer's choice, which the wait below sees by its scheme class.
                composer->composer().selectAppearance(appearance);
            }
            Gtk::Button* button = nullptr;
            ASSERT_TRUE(runMainLoopUntil(
                [&] {
                    button = dynamic_cast<Gtk::Button*>(shownNamed(content, surface));
                    return window.has_css_class(views::InterfaceStyle::schemeClass(scheme)) && button;
                },
                10));
            ASSERT_FALSE(button->get_sensitive());
            const Rgba accent = named(scheme, "accent");
            const ButtonLook disabled = lookOf(window, *button);
            // 4.5 is the WCAG AA minimum for text of normal size. The second check asks for a fill
            // clearly apart from the accent: the accent's own fill would give 1.
            EXPECT_GE(disabled.labelContrast, 4.5) << "the label reads";
            EXPECT_GT(contrast(disabled.fill, accent), 2.0) << "not the accent's fill: " << disabled.fill;
            // The import button has no state to be enabled into here, so the rest applies to the
            // composer only.
            if (onboarding)
                continue;
            // Over a Space colour the composer's texts turn black or white, the button's too.
            {
                auto* composer = shownNamed(content, "space-composer");
                const std::string swatch =
                    std::string("space-theme-swatch-") + (scheme == ColorScheme::light ? "74E0AA" : "007AFF");
                SCOPED_TRACE(swatch);
                auto* themeButton = dynamic_cast<Gtk::Button*>(shownNamed(*composer, "space-theme-button"));
                ASSERT_TRUE(themeButton);
                g_signal_emit_by_name(themeButton->gobj(), "clicked");
                Gtk::Button* choice = nullptr;
                ASSERT_TRUE(runMainLoopUntil(
                    [&] { return (choice = dynamic_cast<Gtk::Button*>(shownNamed(*composer, swatch))); }, 5));
                g_signal_emit_by_name(choice->gobj(), "clicked");
                // Closes the swatches before the window is measured again. The cast to a reference
                // throws if the ancestor is not a popover, ending the test there.
                dynamic_cast<Gtk::Popover&>(*choice->get_ancestor(GTK_TYPE_POPOVER)).popdown();
                ASSERT_TRUE(runMainLoopUntil(
                    [&] {
                        return composer->has_css_class("theme-preview-dark") ||
                               composer->has_css_class("theme-preview-light");
                    },
                    5));
                // The class tells the colour of the texts, not of the background: with
                // theme-preview-dark they are black. Which of the two appears is not fixed here;
                // either way the label has to stay readable on its fill.
                EXPECT_GE(lookOf(window, *button).labelContrast, 4.5)
                    << (composer->has_css_class("theme-preview-dark") ? "black" : "white") << " texts";
            }
            // A name makes it the prominent button again.
            auto* name = dynamic_cast<Gtk::Editable*>(shownNamed(content, "space-name-field"));
            ASSERT_TRUE(name);
            name->set_text("Work");
            // `button` is still the pointer found before the name was typed, so this relies on the
            // composer changing the button's state and not making a new one.
            ASSERT_TRUE(runMainLoopUntil([&] { return button->get_sensitive(); }, 5));
            const ButtonLook enabled = lookOf(window, *button);
            // Checked with the Space colour still chosen: the enabled button is filled with the
            // scheme's accent, not with the chosen swatch.
            EXPECT_TRUE(near(enabled.fill, accent)) << enabled.fill;
            EXPECT_GE(enabled.labelContrast, 4.5);
            owners.spaceSetup().dismissSpaceSetup();
            ASSERT_TRUE(runMainLoopUntil([&] { return !shownNamed(content, "space-composer"); }, 5));
        }
        owners.spaceSetup().clearSpaceThemePreview();
        shown.destroy();
        // Gives the main loop a moment to finish what closing the window has left pending before
        // the next surface builds its own.
        runMainLoopFor(0.2);
    }
}
