#pragma once

#include "models/SpaceComposerModels.h"
#include "models/SpaceIconOptions.h"

#include <gdkmm/rgba.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::views {

// The chooser of a Space's icon: emojis, symbols and icons on three tabs, a
// search over the current tab and a button that clears the icon. Choosing
// writes the symbol name through `choose`, after `willDismiss` has run.
class SpaceIconPicker : public Gtk::Box {
public:
    SpaceIconPicker(std::string selectedSymbolName, std::function<void()> willDismiss,
                    std::function<void(const std::string&)> choose);

    void setQuery(const std::string& query);
    void setMode(SpaceIconPickerMode mode);
    const std::vector<SpaceIconOption>& shownOptions() const { return shown_; }

private:
    void rebuildGrid();
    void pick(const std::string& symbolName);

    std::string selected_;
    std::function<void()> willDismiss_;
    std::function<void(const std::string&)> choose_;
    SpaceIconOptions options_;
    SpaceIconPickerMode mode_ = SpaceIconPickerMode::emojis;
    std::vector<Gtk::ToggleButton*> tabs_;
    Gtk::Entry* search_ = nullptr;
    Gtk::FlowBox* grid_ = nullptr;
    std::vector<SpaceIconOption> shown_;
};

// The list of website-data modes for a new Space; the chosen mode goes
// through `choose`.
class SpaceProfilePicker : public Gtk::Box {
public:
    SpaceProfilePicker(SpaceDataMode selected, std::function<void(SpaceDataMode)> choose);
};

// A stored symbol name as a small icon: a dashed square for no icon, an
// emoji, or a symbol in the Space's colour.
class SpaceIconPreview : public Gtk::Box {
public:
    SpaceIconPreview();
    // `foreground`, when given, draws the symbol and the dashed square instead
    // of the Space's colour: over a backdrop of that same colour it would vanish.
    void update(const std::string& symbolName, const std::optional<std::string>& themeColorHex,
                const std::optional<Gdk::RGBA>& foreground = std::nullopt);

private:
    std::string shownSymbol_;
    std::optional<std::string> shownHex_;
    std::optional<Gdk::RGBA> shownForeground_;
    bool hasContent_ = false;
};

} // namespace orvane::views
