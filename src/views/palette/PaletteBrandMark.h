#pragma once

#include <gtkmm/drawingarea.h>

#include <optional>
#include <string>

namespace orvane::views {

// A search provider's mark drawn in code at any size: the Google tile, the
// YouTube play tile, the Amazon smile or the Reddit face. Keeps its own
// colours on a selected row; only the Reddit face changes for it.
class PaletteBrandMark : public Gtk::DrawingArea {
public:
    enum class Kind { googleTile, youtube, amazon, reddit };

    PaletteBrandMark(Kind kind, int size, bool isSelected, bool circular);

    // The mark a provider id has, none for a provider drawn as a symbol.
    static std::optional<Kind> forProvider(const std::string& providerID);
    // Whether a row's symbol name asks for the Google tile.
    static bool isGoogleTileName(const std::string& name);

    Kind kind() const { return kind_; }

private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) const;

    Kind kind_;
    bool isSelected_;
    bool circular_;
};

} // namespace orvane::views
