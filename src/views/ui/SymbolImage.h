#pragma once

#include <gtkmm/image.h>

#include <optional>
#include <string>

namespace orvane::views {

// An image for one of the program's symbol names ("sparkles", "xmark", …),
// drawn from the bundled line icons in the widget's current text colour.
// GTK gives the colour as it draws, so a hover, a focus or a new scheme
// recolours the icon with no style lookup of ours.
class SymbolImage : public Gtk::Image {
public:
    explicit SymbolImage(std::string symbolName = {}, int pixelSize = 16);

    void setSymbol(const std::string& symbolName);
    const std::string& symbolName() const { return symbolName_; }

    // The bundled icon's resource path, none for a symbol without one.
    static std::optional<std::string> resourcePath(const std::string& symbolName);

    // Draws the symbol as an image of it draws, centred in a box of `width`
    // by `height` at the snapshot's origin, for a widget that draws its marks
    // itself rather than holding an image for each.
    static void snapshotSymbol(GtkSnapshot* snapshot, const std::string& symbolName, int pixelSize, int scale,
                               const GdkRGBA& color, double width, double height);

private:
    void render();

    std::string symbolName_;
    int pixelSize_;
    int renderedScale_ = 0;
};

} // namespace orvane::views
