#pragma once

#include "models/SpaceThemeGeometry.h"

#include <gtkmm/button.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/tooltip.h>
#include <gtkmm/widget.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::views {

// The style sheet of the Space strip, composer and theme editor, installed once.
void installSpaceThemeStyle();

// The colour field: a glow under every theme colour, a faint sheen, the dot
// texture and the draggable dots. A drag reports the dot's index and its new
// clamped position; the field moves a dot only when given new positions.
class ThemeColorField : public Gtk::Widget {
public:
    static constexpr const char* coordinateSpaceName = "OrvaneThemeColorField";

    ThemeColorField();
    void setValues(std::vector<std::string> hexes, std::vector<ThemeDotPosition> positions, double intensity,
                   double patternOpacity);
    std::function<void(int, const ThemeDotPosition&)> onDrag;

    // The dot whose disc holds the point, the highest index on top; -1 for none.
    int dotAt(double x, double y) const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void report(double x, double y);

    std::vector<std::string> hexes_;
    std::vector<ThemeDotPosition> positions_;
    double intensity_ = 0.2;
    double patternOpacity_ = 0.09;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    double dragStartX_ = 0, dragStartY_ = 0;
    int draggedIndex_ = -1;
};

// The opacity slider drawn as a sine wave; it writes continuously while dragged.
class ThemeWaveSlider : public Gtk::Widget {
public:
    ThemeWaveSlider(double lower, double upper);
    void setValues(double value, std::string accentHex, bool isEnabled);
    std::function<void(double)> onChange;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void dragged(double x);

    double lower_, upper_;
    double value_ = 0;
    std::string accentHex_;
    bool isEnabled_ = false;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    double dragStartX_ = 0, dragStartY_ = 0;
};

// The stepped circular texture control.
class ThemeTextureDial : public Gtk::Widget {
public:
    explicit ThemeTextureDial(int stepCount);
    void setValues(double value, std::string accentHex, bool isEnabled);
    std::function<void(double)> onChange;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double displayedValue() const;
    void dragged(double x, double y);

    int stepCount_;
    double value_ = 0;
    std::optional<double> dragValue_;
    std::string accentHex_;
    bool isEnabled_ = false;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    double dragStartX_ = 0, dragStartY_ = 0;
};

// The editor's plain icon button; disabled through its sensitivity.
Gtk::Button* themeIconButton(const std::string& symbolName, const std::string& help,
                             std::function<void()> action);

// The harmony toggle: stays hoverable while it cannot be used, says why in
// its tooltip and shows the not-allowed cursor.
class ThemeHarmonyButton : public Gtk::Button {
public:
    explicit ThemeHarmonyButton(std::function<void()> action);
    void setState(bool isActive, bool isEnabled);
    bool isEnabled() const { return isEnabled_; }

private:
    std::function<void()> action_;
    bool isActive_ = false;
    bool isEnabled_ = true;
    Gtk::Widget* symbol_ = nullptr;
};

} // namespace orvane::views
