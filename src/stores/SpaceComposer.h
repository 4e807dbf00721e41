#pragma once

#include "models/SpaceComposerModels.h"
#include "models/SpaceThemeAppearance.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

class BrowserStore;
class BrowserWindowModel;
class CommandPaletteModel;
class OnboardingModel;
class SpaceSetupModel;

// The state and the actions of the Space composer's form: it creates a
// Space, edits one, or sets up the first Space, through the store's
// operations only, and keeps the window's theme preview in step while open.
class SpaceComposer {
public:
    static constexpr const char* noIcon = "square.dashed";
    // The named colours the theme editor offers.
    static const std::vector<std::pair<std::string, std::string>>& themeOptions();

    SpaceComposer(BrowserWindowModel& model, SpaceComposerMode mode);

    SpaceComposerMode mode() const { return mode_; }

    std::string name;
    std::string symbolName = noIcon;
    std::optional<std::string> themeColorHex;
    std::vector<std::string> themeAuxiliaryHexes;
    SpaceThemeAppearance themeAppearance = SpaceThemeAppearance::automatic;
    double themeOpacity = 0.5;
    double themeTexture = 0;
    SpaceDataMode dataMode = SpaceDataMode::isolated;

    std::string trimmedName() const;
    bool canSave() const { return !trimmedName().empty(); }
    // The themed text colours apply only while a new Space has a colour.
    bool isThemePreviewActive() const;
    bool usesDarkForeground() const;
    // The data mode can be chosen for a new Space only.
    bool showsProfileRow() const { return mode_ != SpaceComposerMode::edit; }

    // A name typed or pasted, cut to the Space name limit; returns the text
    // the field should hold.
    const std::string& editName(const std::string& text);

    // The form came on screen: an edit loads the Space, then the preview starts.
    void appear();
    // The form left the screen: the window shows the stored theme again.
    void disappear();
    void save();
    void cancel();

    // The appearance choice, previewed at once.
    void selectAppearance(SpaceThemeAppearance appearance);
    // The theme editor's report: its colours (primary first), opacity and texture.
    void previewTheme(const std::vector<std::string>& colors, double opacity, double texture);

private:
    void publishCurrentThemePreview();

    BrowserStore& store_;
    OnboardingModel& onboarding_;
    SpaceSetupModel& setup_;
    CommandPaletteModel& palette_;
    SpaceComposerMode mode_;
};

} // namespace orvane
