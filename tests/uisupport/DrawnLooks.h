#pragma once

#include <gdkmm/texture.h>
#include <graphene.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace orvane::testing {

// The mapped widgets of type T under root (root included), depth first.
template <typename T> std::vector<T*> mappedDescendants(Gtk::Widget& root) {
    std::vector<T*> found;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        if (!widget.get_mapped())
            return;
        if (auto* typed = dynamic_cast<T*>(&widget))
            found.push_back(typed);
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            walk(*child);
    };
    walk(root);
    return found;
}

// A widget as drawn by its next frame, as straight (not premultiplied) RGB,
// pixel for pixel in the widget's coordinates (a window's shadow included,
// where it draws one).
struct Shot {
    int width = 0, height = 0; // the widget's
    std::vector<guchar> bgra;
    Glib::RefPtr<Gdk::Texture> texture;
    // The widget point at the texture's first pixel, and the texture's size.
    int originX = 0, originY = 0, textureWidth = 0, textureHeight = 0;
    std::array<double, 3> rgb(int x, int y) const;
};

// The widget (a window, a popover, a dialog) as drawn by its next frame; no
// texture when none came.
Shot drawnShot(Gtk::Widget& widget);

double luminance(const std::array<double, 3>& rgb);
double contrast(const std::array<double, 3>& a, const std::array<double, 3>& b);

// The commonest colour inside a rectangle of the shot: the background a text is drawn on.
std::array<double, 3> backgroundIn(const Shot& shot, const graphene_rect_t& r);

// The box of what differs from `ground` by more than `tolerance` (0 to 1,
// per channel) inside `r`: a glyph's drawn ink. Empty when nothing does.
graphene_rect_t inkBox(const Shot& shot, const graphene_rect_t& r, const std::array<double, 3>& ground,
                       double tolerance = 0.08);

bool boundsIn(Gtk::Widget& widget, Gtk::Widget& target, graphene_rect_t& bounds);

// The product of the opacities of the widget and its ancestors.
double effectiveOpacity(Gtk::Widget& widget);

struct TextContrast {
    std::string text;
    double ratio;
    Gtk::Label* label = nullptr;
};

// Every drawn label of `area`: its colour over the background it sits on in
// the shot of `window` (a window, a popover or a dialog).
std::vector<TextContrast> textContrasts(Gtk::Widget& window, Gtk::Widget& area, const Shot& shot);

// The first mapped widget under root whose name starts with `prefix`.
Gtk::Widget* firstNamedLike(Gtk::Widget& root, const std::string& prefix);

// Kept as `name` in ORVANE_TEST_SCREENSHOT_DIR when that is set.
void keepScreenshot(const Shot& shot, const std::string& name);

} // namespace orvane::testing
