#pragma once

#include "models/SpaceThemeAppearance.h"
#include "models/SpaceThemeGeometry.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

class SpaceComposer;

// The theme editor's state and operations: it edits the composer's theme
// values in place and reports each edit, which the composer turns into the
// window's live preview. Dots, harmony and the palette page are its own and
// last as long as one presentation of the editor.
class SpaceThemePanelModel {
public:
    using ColorOption = std::pair<std::string, std::string>; // name, hex
    static constexpr int swatchesPerPage = 8;
    static constexpr int textureStepCount = 16;
    static constexpr double minimumOpacity = 0.3;
    static constexpr double maximumOpacity = 0.9;
    // The accent of the opacity and texture controls while there is no colour.
    static constexpr const char* neutralAccentHex = "#A8ADB7";

    static const std::vector<ColorOption>& builtInColors();

    SpaceThemePanelModel(SpaceComposer& composer, std::vector<ColorOption> themeOptions);

    // Runs after every change, for the views to redraw.
    std::function<void()> onChange;

    const std::optional<std::string>& selectedHex() const;
    const std::vector<std::string>& auxiliaryHexes() const;
    // The primary colour and the auxiliary ones; none without a primary.
    std::vector<std::string> activeHexes() const;
    double opacity() const;
    double texture() const;
    SpaceThemeAppearance appearance() const;

    // The editor came on screen: makes the dots once and reports the theme.
    void appear();

    // Palette
    std::vector<ColorOption> palette() const;
    int pageCount() const;
    int palettePage() const { return palettePage_; }
    int palettePageDirection() const { return palettePageDirection_; }
    std::vector<ColorOption> visiblePaletteOptions() const { return paletteOptions(palettePage_); }
    // The swatches of a page; a page past the end shows the last.
    std::vector<ColorOption> paletteOptions(int page) const;
    bool canPageBack() const { return palettePage_ >= 1; }
    bool canPageForward() const { return palettePage_ < pageCount() - 1; }
    // Returns whether the page changed.
    bool pagePalette(int step);
    void selectPaletteColor(const std::string& hex);

    // Colour field
    const std::vector<ThemeDotPosition>& dotPositions() const { return dotPositions_; }
    bool usesHarmony() const { return usesHarmony_; }
    void initializeDotPositionsIfNeeded();
    void ensureDotPositionCount();
    void updateDotPosition(int index, const ThemeDotPosition& position);
    void toggleHarmony();
    void addAuxiliaryColor();
    void removeAuxiliaryColor();
    bool canAddColor() const;
    bool canRemoveColor() const;
    bool isHarmonyEnabled() const { return activeHexes().size() > 1; }
    double fieldIntensity() const { return SpaceThemeField::fieldIntensity(opacity()); }
    double fieldPatternOpacity() const { return 0.09 + 0.22 * texture(); }

    // Appearance, opacity and texture
    void selectAppearance(SpaceThemeAppearance appearance);
    void setOpacity(double value);
    void setTexture(double value);
    std::string accentHex() const;
    bool areControlsEnabled() const { return selectedHex().has_value(); }

private:
    void harmonizeAuxiliaryDots(const ThemeDotPosition& primary);
    void report();
    void changed();

    SpaceComposer& composer_;
    std::vector<ColorOption> themeOptions_;
    int palettePage_ = 0;
    int palettePageDirection_ = 1;
    bool usesHarmony_ = true;
    std::vector<ThemeDotPosition> dotPositions_{SpaceThemeField::fallbackPosition};
    bool didInitializeDotPositions_ = false;
};

} // namespace orvane
