#pragma once

#include "stores/SpaceThemePanelModel.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/stack.h>

#include <memory>
#include <vector>

namespace orvane {
class SpaceComposer;
}

namespace orvane::views {

class ThemeColorField;
class ThemeHarmonyButton;
class ThemeTextureDial;
class ThemeWaveSlider;

// The Space theme editor the composer shows in a popover: the colour field
// with the appearance and colour buttons, the paged palette, and the opacity
// slider and texture dial. Each presentation makes a new panel.
class SpaceThemePanel : public Gtk::Box {
public:
    // `changed` runs after every edit, for the host to show the new values.
    SpaceThemePanel(SpaceComposer& composer, std::function<void()> changed);

    SpaceThemePanelModel& model() { return model_; }

private:
    Gtk::Widget* makeField();
    Gtk::Widget* makePaletteRow();
    Gtk::Widget* makeLowerControls();
    void refresh();

    SpaceThemePanelModel model_;
    std::function<void()> changed_;
    ThemeColorField* field_ = nullptr;
    std::vector<std::pair<Gtk::Button*, SpaceThemeAppearance>> appearanceButtons_;
    Gtk::Button* addButton_ = nullptr;
    Gtk::Button* removeButton_ = nullptr;
    ThemeHarmonyButton* harmonyButton_ = nullptr;
    Gtk::Button* previousButton_ = nullptr;
    Gtk::Button* nextButton_ = nullptr;
    Gtk::Stack* pages_ = nullptr;
    std::vector<Gtk::DrawingArea*> swatches_;
    ThemeWaveSlider* slider_ = nullptr;
    ThemeTextureDial* dial_ = nullptr;
};

} // namespace orvane::views
