#pragma once

#include "models/BrowserSpace.h"
#include "models/SpaceThemeAppearance.h"
#include "models/Uuid.h"
#include "stores/BrowserStore.h"
#include "stores/Forward.h"
#include "stores/Published.h"

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The Space composer as one window presents it: a new Space being created or
// a Space being edited, and the theme the form previews on the window
// meanwhile (appearance, colours, opacity, texture), which replaces the
// active Space's own until the form goes. The Spaces themselves change
// through the store. Main loop only.
class SpaceSetupModel {
public:
    SpaceSetupModel(BrowserStore& store, OnboardingModel& onboarding);
    ~SpaceSetupModel();
    SpaceSetupModel(const SpaceSetupModel&) = delete;
    SpaceSetupModel& operator=(const SpaceSetupModel&) = delete;

    Published<bool, SpaceSetupModel> isCreateSpacePresented;
    Published<std::optional<Uuid>, SpaceSetupModel> editingSpaceID;
    Published<std::optional<SpaceThemeAppearance>, SpaceSetupModel> spaceThemeAppearancePreview;
    Published<bool, SpaceSetupModel> isSpaceThemeColorPreviewActive;
    Published<std::optional<std::string>, SpaceSetupModel> spaceThemeColorHexPreview;
    Published<std::vector<std::string>, SpaceSetupModel> spaceThemeAuxiliaryHexPreviews;
    Published<std::optional<double>, SpaceSetupModel> spaceThemeOpacityPreview;
    Published<std::optional<double>, SpaceSetupModel> spaceThemeTexturePreview;

    // --- the composer -------------------------------------------------------
    void beginSpaceCreation();
    void beginSpaceEditing(const Uuid& spaceID);
    // Closes the Space creation or editing sheet without saving, dropping its preview.
    void dismissSpaceSetup();
    // The edit form's save: the store updates the edited Space, and a design
    // it saved ends the editing (an emptied name keeps the form open).
    void saveEditedSpace(const BrowserStore::SpaceDesign& design);
    // The Space open in the composer for editing, none when editingSpaceID names none.
    std::optional<BrowserSpace> editingSpace() const;
    // Creating, editing, or the first-run Space step.
    bool isSpaceSetupPresented() const;
    // Creating or editing is about to start: the composer takes the window.
    sigc::signal<void()>& signalSetupBegins() { return setupBegins_; }

    // --- the theme the window shows -------------------------------------------
    std::vector<std::string> activeThemeColorHexes() const;
    double activeThemeOpacity() const;
    double activeThemeTexture() const;
    double activeThemeIntensityMultiplier() const { return themeIntensityMultiplier(activeThemeOpacity()); }
    static double themeIntensityMultiplier(double opacity);
    void previewSpaceThemeAppearance(SpaceThemeAppearance appearance);
    void previewSpaceThemeColors(const std::optional<std::string>& primaryHex,
                                 const std::vector<std::string>& auxiliaryHexes);
    void previewSpaceThemeControls(double opacity, double texture);
    void clearSpaceThemePreview();

private:
    // A Space that went (deleted here or elsewhere) is no longer edited.
    void dropVanishedEditingSpace();

    BrowserStore& store_;
    OnboardingModel& onboarding_;
    sigc::connection spacesConnection_, activeSpaceConnection_, remoteApplyConnection_;
    sigc::signal<void()> setupBegins_;
};

} // namespace orvane
