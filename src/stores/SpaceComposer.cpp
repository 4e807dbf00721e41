/*
 * Holds the design of a Space while its form is open and writes it out according to the mode.
 * appear loads the edited Space, if there is one, and publishes the fields as a preview; later
 * choices are previewed through the setup model, and disappear clears the preview. save gathers
 * the fields into one design, then finishes the initial setup, creates a Space or updates the
 * edited one.
 */
#include "stores/SpaceComposer.h"

#include "models/SpaceThemeReadability.h"
#include "platform/UnicodeText.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/CommandPaletteModel.h"
#include "stores/OnboardingModel.h"
#include "stores/SpaceSetupModel.h"

namespace orvane {

namespace {

// Compares the id with the store each shared mode maps to. Isolated is left out of the list, since
// it stands for a session of the Space's own.
bool isSharedProfileStore(const Uuid& id) {
    for (auto mode :
         {SpaceDataMode::personal, SpaceDataMode::work, SpaceDataMode::banking, SpaceDataMode::shopping})
        if (dataStoreID(mode, std::nullopt) == id)
            return true;
    return false;
}

} // namespace

const std::vector<std::pair<std::string, std::string>>& SpaceComposer::themeOptions() {
    static const std::vector<std::pair<std::string, std::string>> options{
        {"Blue", "#007AFF"},   {"Green", "#74E0AA"}, {"Gold", "#E0A84F"}, {"Red", "#DA6A72"},
        {"Violet", "#9B7BE5"}, {"Cyan", "#5CA8D8"},  {"Pink", "#D17FB3"}, {"Olive", "#8E9A5B"},
    };
    return options;
}

SpaceComposer::SpaceComposer(BrowserWindowModel& model, SpaceComposerMode mode)
    : name(defaultName(mode)), store_(model.store()), onboarding_(model.onboarding()),
      setup_(model.spaceSetup()), palette_(model.palette()), mode_(mode) {}

std::string SpaceComposer::trimmedName() const {
    return UnicodeText::trimmingWhitespaceAndNewlines(name);
}

bool SpaceComposer::isThemePreviewActive() const {
    // An edited Space or the first one does not count here, even with a color set.
    return mode_ == SpaceComposerMode::create && themeColorHex.has_value();
}

bool SpaceComposer::usesDarkForeground() const {
    // The colors active in the setup model come first; the composer's own color only stands in
    // when there are none. With no color at all the answer is false.
    auto hexes = setup_.activeThemeColorHexes();
    if (hexes.empty() && themeColorHex)
        hexes = {*themeColorHex};
    return !hexes.empty() && SpaceThemeReadability::resolved(hexes).prefersDarkForeground;
}

const std::string& SpaceComposer::editName(const std::string& text) {
    // The stored name is the limited one, and it is returned so that the caller can show what was
    // really kept.
    name = BrowserSpace::limitedNameInput(text);
    return name;
}

void SpaceComposer::appear() {
    if (mode_ == SpaceComposerMode::edit) {
        // Without a Space being edited the fields keep the values they had, and those are what is
        // previewed.
        if (auto space = setup_.editingSpace()) {
            name = space->name;
            symbolName = space->symbolName;
            themeColorHex = space->themeColorHex;
            themeAuxiliaryHexes = space->themeAuxiliaryColorHexes;
            themeAppearance = space->themeAppearance;
            themeOpacity = space->themeOpacity;
            themeTexture = space->themeTexture;
        }
    }
    publishCurrentThemePreview();
}

void SpaceComposer::disappear() {
    setup_.clearSpaceThemePreview();
}

void SpaceComposer::save() {
    BrowserStore::SpaceDesign design{.name = trimmedName(),
                                     .symbolName = symbolName,
                                     .themeColorHex = themeColorHex,
                                     .themeAuxiliaryColorHexes = themeAuxiliaryHexes,
                                     .themeAppearance = themeAppearance,
                                     .themeOpacity = themeOpacity,
                                     .themeTexture = themeTexture};
    // Reads through this object, so it is called only while the design is being put together,
    // before the first step that can close the form.
    auto current = [&]() -> std::optional<Uuid> {
        if (auto active = store_.activeSpace())
            return active->dataStoreID;
        return std::nullopt;
    };
    // Each step can close the form, and with it the view that owns this
    // composer: after the first one nothing of this object is read.
    BrowserStore& store = store_;
    OnboardingModel& onboarding = onboarding_;
    SpaceSetupModel& setup = setup_;
    CommandPaletteModel& palette = palette_;
    switch (mode_) {
    // Three outcomes: a shared mode sets that profile's store; isolated on top of a shared store
    // sets the Space's own id; isolated on a store that is not shared leaves dataStoreID unset, so
    // the design asks for no change.
    case SpaceComposerMode::initial:
        // The first Space has a store of its own already, which the pages
        // opened so far (a launch address) live in: kept, they load once.
        if (dataMode != SpaceDataMode::isolated)
            design.dataStoreID = dataStoreID(dataMode, current());
        else if (auto active = store.activeSpace(); active && isSharedProfileStore(active->dataStoreID))
            // Back in this step after picking a shared profile: a separate
            // session is one of the Space's own again, not that profile's.
            design.dataStoreID = active->id;
        onboarding.completeInitialSpaceSetup(design);
        setup.clearSpaceThemePreview();
        break;
    case SpaceComposerMode::create:
        // Worked out before createSpace, so the current store is that of the Space the user was in
        // when saving.
        design.dataStoreID = dataStoreID(dataMode, current());
        store.createSpace(design);
        // Drops the preview and closes the form.
        setup.dismissSpaceSetup();
        palette.openNewTabCommandPalette();
        break;
    case SpaceComposerMode::edit:
        setup.saveEditedSpace(design);
        setup.clearSpaceThemePreview();
        break;
    }
}

void SpaceComposer::cancel() {
    // The initial setup cannot be cancelled; the form stays until it is saved.
    if (mode_ == SpaceComposerMode::initial)
        return;
    setup_.dismissSpaceSetup();
}

void SpaceComposer::selectAppearance(SpaceThemeAppearance appearance) {
    themeAppearance = appearance;
    setup_.previewSpaceThemeAppearance(appearance);
}

// Shows colors without storing them: the theme fields keep their values, so
// publishCurrentThemePreview can bring the stored choice back. The first color is the primary and
// the rest are auxiliary, so three colors give one and two. An empty list previews no primary and
// no auxiliaries.
void SpaceComposer::previewTheme(const std::vector<std::string>& colors, double opacity, double texture) {
    std::optional<std::string> primary;
    std::vector<std::string> auxiliary;
    if (!colors.empty()) {
        primary = colors.front();
        auxiliary.assign(colors.begin() + 1, colors.end());
    }
    setup_.previewSpaceThemeColors(primary, auxiliary);
    setup_.previewSpaceThemeControls(opacity, texture);
}

void SpaceComposer::publishCurrentThemePreview() {
    // Sends all three parts of the theme, so nothing from an earlier preview is left mixed in with
    // the stored fields.
    setup_.previewSpaceThemeAppearance(themeAppearance);
    setup_.previewSpaceThemeColors(themeColorHex, themeAuxiliaryHexes);
    setup_.previewSpaceThemeControls(themeOpacity, themeTexture);
}

} // namespace orvane
