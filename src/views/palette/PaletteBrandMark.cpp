/*
 * Draws a search provider's mark with Cairo each time GTK asks for the widget's contents. A caller
 * looks up the kind from a provider id or symbol name and builds the widget with it; the
 * constructor hooks up the draw function, which switches on that kind. The shapes and colours for
 * the Google, Amazon and Reddit marks come from BrandMarks, while the YouTube tile is built here.
 */
#include "views/palette/PaletteBrandMark.h"

#include "models/BrandMarks.h"
#include "views/ui/VectorPathDrawing.h"

#include <algorithm>
#include <cmath>

namespace orvane::views {
namespace {

// The provider id, which as a plain symbol name also picks the Google tile.
constexpr std::string_view googleID = "google";

void setColor(const Cairo::RefPtr<Cairo::Context>& cr, const BrandMarks::MarkColor& c) {
    cr->set_source_rgba(c.red, c.green, c.blue, c.alpha);
}

} // namespace

PaletteBrandMark::PaletteBrandMark(Kind kind, int size, bool isSelected, bool circular)
    : kind_(kind), isSelected_(isSelected), circular_(circular) {
    set_content_width(size);
    set_content_height(size);
    set_size_request(size, size);
    // The mark takes no pointer events, so a click on it goes to the widget behind it.
    set_can_target(false);
    add_css_class("orvane-palette-brand-mark");
    set_draw_func(sigc::mem_fun(*this, &PaletteBrandMark::draw));
}

// The match is exact and case-sensitive; an id outside these four gives no value.
std::optional<PaletteBrandMark::Kind> PaletteBrandMark::forProvider(const std::string& providerID) {
    if (providerID == googleID)
        return Kind::googleTile;
    if (providerID == "youtube")
        return Kind::youtube;
    if (providerID == "amazon")
        return Kind::amazon;
    if (providerID == "reddit")
        return Kind::reddit;
    return std::nullopt;
}

bool PaletteBrandMark::isGoogleTileName(const std::string& name) {
    return name == googleID;
}

// The largest centred square sets the scale: a 40 by 24 frame gives size 24, x0 8 and y0 0.
void PaletteBrandMark::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) const {
    const double size = std::min(width, height);
    const double x0 = (width - size) / 2;
    const double y0 = (height - size) / 2;
    switch (kind_) {
    case Kind::googleTile: {
        // A white tile, the same on a selected row.
        if (circular_) {
            cr->arc(x0 + size / 2, y0 + size / 2, size / 2, 0, 2 * M_PI);
        } else {
            appendRoundedRect(cr, x0, y0, size, size, 5);
        }
        cr->set_source_rgb(1, 1, 1);
        cr->fill();
        // The mark fills 72 percent of the tile: at size 20 it is 14.4 wide, with 2.8 left on each
        // side.
        const double mark = size * 0.72;
        for (const auto& piece :
             BrandMarks::googleGPaths({x0 + (size - mark) / 2, y0 + (size - mark) / 2, mark, mark})) {
            appendPath(cr, piece.path);
            setColor(cr, piece.color);
            cr->fill();
        }
        break;
    }
    case Kind::youtube: {
        // A red tile as wide as the frame, with the play symbol's triangle
        // (its 24-unit box) a little right of the centre.
        const double tileWidth = size * 0.95, tileHeight = size * 0.68;
        appendRoundedRect(cr, (width - tileWidth) / 2, (height - tileHeight) / 2, tileWidth, tileHeight, 4);
        cr->set_source_rgb(1, 0, 0);
        cr->fill();
        const double glyph = size * 0.31;
        const double unit = glyph / 24;
        cr->save();
        // The shift of 1 comes before the scaling, so it is a full unit of the frame and not of
        // the 24-unit box.
        cr->translate(width / 2.0 - glyph / 2 + 1, height / 2.0 - glyph / 2);
        cr->scale(unit, unit);
        cr->move_to(6, 3.5);
        cr->line_to(6, 20.5);
        cr->line_to(20, 12);
        cr->close_path();
        cr->set_source_rgb(1, 1, 1);
        cr->set_line_join(Cairo::Context::LineJoin::ROUND);
        // Bold: the outline a little wider than the regular symbol's.
        cr->set_line_width(3);
        // The path must survive the fill, since a plain fill would clear it and leave the stroke
        // nothing to draw.
        cr->fill_preserve();
        cr->stroke();
        cr->restore();
        break;
    }
    case Kind::amazon:
        appendPath(cr,
                   BrandMarks::amazonPath({0, 0, static_cast<double>(width), static_cast<double>(height)}));
        setColor(cr, BrandMarks::amazonOrange);
        cr->fill();
        break;
    case Kind::reddit:
        for (const auto& piece : BrandMarks::redditPieces(isSelected_, size)) {
            const auto& r = piece.rect;
            if (r.width <= 0 || r.height <= 0)
                continue;
            cr->save();
            // The origin moves to the piece's own centre, so a rotation turns the piece in place.
            cr->translate(x0 + r.x + r.width / 2, y0 + r.y + r.height / 2);
            if (piece.shape == BrandMarks::RedditPiece::Shape::circle) {
                cr->arc(0, 0, r.width / 2, 0, 2 * M_PI);
            } else {
                cr->rotate(piece.rotationDegrees * M_PI / 180);
                // A radius of half the height rounds the ends fully, into a capsule when the piece
                // is wider than high.
                appendRoundedRect(cr, -r.width / 2, -r.height / 2, r.width, r.height, r.height / 2);
            }
            setColor(cr, piece.fill);
            cr->fill();
            cr->restore();
        }
        break;
    }
}

} // namespace orvane::views
