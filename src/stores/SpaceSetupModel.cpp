/*
 * Tracks whether one window's Space form is closed, creating or editing, and works out which theme
 * the window shows. Each theme getter takes the preview value first, then the composer's neutral
 * value while setup is presented, and only then the active Space's own. Signals from the store end
 * an edit whose Space has gone or is no longer on screen. The two begin methods announce
 * themselves, then set one of two exclusive states, and dismissSpaceSetup() clears both along with
 * the preview.
 */
#include "stores/SpaceSetupModel.h"

#include "stores/OnboardingModel.h"

#include <algorithm>

namespace orvane {
namespace {

constexpr double composerOpacity = 0.5;
constexpr double composerTexture = 0;

} // namespace

SpaceSetupModel::SpaceSetupModel(BrowserStore& store, OnboardingModel& onboarding)
    : isCreateSpacePresented(false), editingSpaceID(), spaceThemeAppearancePreview(),
      isSpaceThemeColorPreviewActive(false), spaceThemeColorHexPreview(), spaceThemeAuxiliaryHexPreviews(),
      spaceThemeOpacityPreview(), spaceThemeTexturePreview(), store_(store), onboarding_(onboarding) {
    spacesConnection_ = store_.spaces.signalChanged().connect([this] { dropVanishedEditingSpace(); });
    // The form edits the Space on screen: showing another one (its keys, the
    // palette) ends the edit as a pick in the strip does, so the preview never
    // lies over a Space the edit does not change.
    activeSpaceConnection_ = store_.activeSpaceID.signalChanged().connect([this] {
        // Only an edit is tied to the active Space. With no editingSpaceID, a creation form stays
        // open when another Space is shown.
        if (editingSpaceID() && *editingSpaceID() != store_.activeSpaceID())
            dismissSpaceSetup();
    });
    // A workspace mirrored in leaves the form open only on the first-run Space step.
    remoteApplyConnection_ = store_.signalRemoteStateApplied().connect([this](BrowserStore::RemoteChange) {
        // The step is optional, and an empty one compares unequal to space, so a creation form
        // also closes when no first-run step is under way.
        if (onboarding_.initialOnboardingStep() != InitialOnboardingStep::space)
            isCreateSpacePresented.set(false);
        dropVanishedEditingSpace();
    });
}

SpaceSetupModel::~SpaceSetupModel() {
    // The slots capture this, so none may stay connected to the store once the model is gone.
    spacesConnection_.disconnect();
    activeSpaceConnection_.disconnect();
    remoteApplyConnection_.disconnect();
}

bool SpaceSetupModel::isSpaceSetupPresented() const {
    return isCreateSpacePresented() || onboarding_.initialOnboardingStep() == InitialOnboardingStep::space ||
           editingSpaceID().has_value();
}

void SpaceSetupModel::saveEditedSpace(const BrowserStore::SpaceDesign& design) {
    if (editingSpaceID() && store_.updateSpace(*editingSpaceID(), design))
        editingSpaceID.set(std::nullopt);
}

void SpaceSetupModel::dropVanishedEditingSpace() {
    if (editingSpaceID() && !store_.space(*editingSpaceID()))
        editingSpaceID.set(std::nullopt);
}

// --- theme previews --------------------------------------------------------

std::vector<std::string> SpaceSetupModel::activeThemeColorHexes() const {
    // The flag separates "previewing no colour" from "no preview". When it is set without a
    // primary hex, the result is an empty palette rather than the active Space's.
    if (isSpaceThemeColorPreviewActive()) {
        if (!spaceThemeColorHexPreview())
            return {};
        std::vector<std::string> result{*spaceThemeColorHexPreview()};
        const auto& further = spaceThemeAuxiliaryHexPreviews();
        result.insert(result.end(), further.begin(), further.end());
        return result;
    }
    // Before the form has previewed anything, the window shows no colour, so the Space behind it
    // does not tint the form.
    if (isSpaceSetupPresented())
        return {};
    auto space = store_.activeSpace();
    return space ? space->themePaletteHexes() : std::vector<std::string>{};
}

double SpaceSetupModel::activeThemeOpacity() const {
    if (spaceThemeOpacityPreview())
        return *spaceThemeOpacityPreview();
    if (isSpaceSetupPresented())
        return composerOpacity;
    auto space = store_.activeSpace();
    return space ? space->themeOpacity : BrowserSpace::defaultThemeOpacity;
}

double SpaceSetupModel::activeThemeTexture() const {
    if (spaceThemeTexturePreview())
        return *spaceThemeTexturePreview();
    if (isSpaceSetupPresented())
        return composerTexture;
    auto space = store_.activeSpace();
    return space ? space->themeTexture : 0;
}

double SpaceSetupModel::themeIntensityMultiplier(double opacity) {
    // The range 0.3 to 0.9 maps linearly onto 0.25 to 1.45, and values outside it are held at the
    // ends. An opacity of 0.5 gives 0.25 + 0.2 / 0.6 * 1.2 = 0.65.
    return std::clamp(0.25 + (opacity - 0.3) / 0.6 * 1.2, 0.25, 1.45);
}

void SpaceSetupModel::previewSpaceThemeAppearance(SpaceThemeAppearance appearance) {
    // An empty preview differs from every appearance, so the first call after a clear always sets
    // it, even to automatic.
    if (spaceThemeAppearancePreview() != appearance)
        spaceThemeAppearancePreview.set(appearance);
}

void SpaceSetupModel::previewSpaceThemeColors(const std::optional<std::string>& primaryHex,
                                              const std::vector<std::string>& auxiliaryHexes) {
    // Auxiliary colours have no meaning without a primary, so a null primary stores an empty list
    // whatever was passed.
    const std::vector<std::string> further = primaryHex ? auxiliaryHexes : std::vector<std::string>{};
    if (isSpaceThemeColorPreviewActive() && spaceThemeColorHexPreview() == primaryHex &&
        spaceThemeAuxiliaryHexPreviews() == further)
        return;
    if (!isSpaceThemeColorPreviewActive())
        isSpaceThemeColorPreviewActive.set(true);
    if (spaceThemeColorHexPreview() != primaryHex)
        spaceThemeColorHexPreview.set(primaryHex);
    if (spaceThemeAuxiliaryHexPreviews() != further)
        spaceThemeAuxiliaryHexPreviews.set(further);
}

void SpaceSetupModel::previewSpaceThemeControls(double opacity, double texture) {
    // Clamping comes before the comparison, so repeated values beyond a limit match the stored one
    // and set nothing.
    const double o = BrowserSpace::clampedThemeOpacity(opacity);
    const double t = BrowserSpace::clampedThemeTexture(texture);
    if (spaceThemeOpacityPreview() != o)
        spaceThemeOpacityPreview.set(o);
    if (spaceThemeTexturePreview() != t)
        spaceThemeTexturePreview.set(t);
}

void SpaceSetupModel::clearSpaceThemePreview() {
    spaceThemeAppearancePreview.set(std::nullopt);
    isSpaceThemeColorPreviewActive.set(false);
    spaceThemeColorHexPreview.set(std::nullopt);
    spaceThemeAuxiliaryHexPreviews.set({});
    spaceThemeOpacityPreview.set(std::nullopt);
    spaceThemeTexturePreview.set(std::nullopt);
}

// --- the composer ----------------------------------------------------------

void SpaceSetupModel::beginSpaceCreation() {
    if (store_.isPrivate() || onboarding_.initialOnboardingStep())
        return;
    // The slots run inside emit(), so listeners finish while the previous form state still stands.
    setupBegins_.emit();
    editingSpaceID.set(std::nullopt);
    isCreateSpacePresented.set(true);
}

void SpaceSetupModel::beginSpaceEditing(const Uuid& spaceID) {
    if (store_.isPrivate() || onboarding_.initialOnboardingStep() || !store_.space(spaceID))
        return;
    setupBegins_.emit();
    isCreateSpacePresented.set(false);
    // The switch must come before editingSpaceID is set. It fires the active-Space handler, which
    // would dismiss the new edit if the id were already in place while another Space was active.
    // An older edit of a different Space is closed by that handler here, preview included.
    store_.switchSpace(spaceID);
    editingSpaceID.set(spaceID);
}

void SpaceSetupModel::dismissSpaceSetup() {
    // The first-run Space step sets neither value, so a dismissal during it returns here and
    // leaves that step's preview alone.
    if (!editingSpaceID() && !isCreateSpacePresented())
        return;
    clearSpaceThemePreview();
    editingSpaceID.set(std::nullopt);
    isCreateSpacePresented.set(false);
}

std::optional<BrowserSpace> SpaceSetupModel::editingSpace() const {
    if (!editingSpaceID())
        return std::nullopt;
    return store_.space(*editingSpaceID());
}

} // namespace orvane
