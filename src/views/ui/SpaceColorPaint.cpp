/*
 * Turns hex text into opaque GDK colours, with a fixed grey where no colour is set.
 */
#include "views/ui/SpaceColorPaint.h"

#include "models/SpaceColor.h"

namespace orvane::views {

Gdk::RGBA spaceColor(const std::string& hex) {
    const SpaceRgb rgb = spaceColorFromHex(hex);
    Gdk::RGBA color;
    color.set_rgba(rgb.red, rgb.green, rgb.blue, 1.0);
    return color;
}

Gdk::RGBA identityColor(const std::optional<std::string>& hex) {
    // An empty text counts as no colour, so it does not reach the hex reader.
    if (!hex || hex->empty()) {
        Gdk::RGBA grey;
        grey.set_rgba(0.56, 0.56, 0.58, 1.0);
        return grey;
    }
    return spaceColor(*hex);
}

} // namespace orvane::views
