/*
 * Turns swatch picks, dot drags and slider moves into edits of the composer's theme values. The
 * composer owns the colours, and this model keeps one dot for each active colour, with dot 0 for
 * the primary and dot i + 1 for auxiliary i. An edit writes the composer first, then brings the
 * dots into line, then calls report() for the window preview and changed() for the views. Dots are
 * placed from the stored colours once, in appear(), and afterwards are adjusted edit by edit.
 */
#include "stores/SpaceThemePanelModel.h"

#include "stores/SpaceComposer.h"

#include <algorithm>

namespace orvane {

const std::vector<SpaceThemePanelModel::ColorOption>& SpaceThemePanelModel::builtInColors() {
    static const std::vector<ColorOption> colors{
        {"Mist", "#C8D3E8"},     {"Mint", "#8BE0C2"}, {"Amber", "#F0C36D"}, {"Coral", "#F18A7A"},
        {"Lavender", "#C9A7E8"}, {"Sky", "#82C4EA"},  {"Rose", "#E4A4C3"},  {"Graphite", "#8F96A8"},
    };
    return colors;
}

// The composer is held by reference and the colour getters return references into it, so it must
// outlive this model.
SpaceThemePanelModel::SpaceThemePanelModel(SpaceComposer& composer, std::vector<ColorOption> themeOptions)
    : composer_(composer), themeOptions_(std::move(themeOptions)) {}

const std::optional<std::string>& SpaceThemePanelModel::selectedHex() const {
    return composer_.themeColorHex;
}

const std::vector<std::string>& SpaceThemePanelModel::auxiliaryHexes() const {
    return composer_.themeAuxiliaryHexes;
}

std::vector<std::string> SpaceThemePanelModel::activeHexes() const {
    // Without a primary the auxiliary colours do not count, even if some are stored, and the dot
    // count follows this list.
    if (!selectedHex())
        return {};
    std::vector<std::string> hexes{*selectedHex()};
    hexes.insert(hexes.end(), auxiliaryHexes().begin(), auxiliaryHexes().end());
    return hexes;
}

double SpaceThemePanelModel::opacity() const {
    return composer_.themeOpacity;
}

double SpaceThemePanelModel::texture() const {
    return composer_.themeTexture;
}

SpaceThemeAppearance SpaceThemePanelModel::appearance() const {
    return composer_.themeAppearance;
}

void SpaceThemePanelModel::appear() {
    initializeDotPositionsIfNeeded();
    report();
    changed();
}

// --- palette -------------------------------------------------------------------------

std::vector<SpaceThemePanelModel::ColorOption> SpaceThemePanelModel::palette() const {
    auto colors = themeOptions_;
    colors.insert(colors.end(), builtInColors().begin(), builtInColors().end());
    return colors;
}

int SpaceThemePanelModel::pageCount() const {
    const int n = static_cast<int>(palette().size());
    // Rounds up: 17 colours give (17 + 7) / 8 = 3 pages. An empty palette still counts as one
    // page, which keeps the clamps on page numbers valid.
    return std::max(1, (n + swatchesPerPage - 1) / swatchesPerPage);
}

std::vector<SpaceThemePanelModel::ColorOption> SpaceThemePanelModel::paletteOptions(int requested) const {
    const auto colors = palette();
    const int n = static_cast<int>(colors.size());
    const int page = std::clamp(requested, 0, pageCount() - 1);
    // A short last page starts earlier, so a full page always shows.
    const int start = std::min(std::max(n - swatchesPerPage, 0), page * swatchesPerPage);
    // With 19 colours, page 2 starts at min(11, 16) = 11 and ends at 19, so it repeats the last
    // five swatches of page 1. With fewer than 8 colours, the single page is simply shorter.
    const int end = std::min(n, start + swatchesPerPage);
    return {colors.begin() + start, colors.begin() + end};
}

bool SpaceThemePanelModel::pagePalette(int step) {
    // A step past either end is clamped to the current page and reported as no change.
    const int target = std::clamp(palettePage_ + step, 0, pageCount() - 1);
    if (target == palettePage_)
        return false;
    palettePageDirection_ = step < 0 ? -1 : 1;
    palettePage_ = target;
    changed();
    return true;
}

void SpaceThemePanelModel::selectPaletteColor(const std::string& hex) {
    // The primary must be set before the dots are counted. Otherwise, with no colour chosen yet,
    // the count would be 0 and there would be no dot 0 to place. Auxiliary colours are left as
    // they are, even with harmony on.
    composer_.themeColorHex = hex;
    ensureDotPositionCount();
    dotPositions_[0] = SpaceThemeField::positionForHex(hex);
    report();
    changed();
}

// --- colour field --------------------------------------------------------------------

void SpaceThemePanelModel::initializeDotPositionsIfNeeded() {
    if (didInitializeDotPositions_)
        return;
    // Runs once per model, so a later appear() keeps dots where the user dragged them instead of
    // deriving them from the hexes again.
    didInitializeDotPositions_ = true;
    dotPositions_.clear();
    for (const auto& hex : activeHexes())
        dotPositions_.push_back(SpaceThemeField::positionForHex(hex));
    ensureDotPositionCount();
}

void SpaceThemePanelModel::ensureDotPositionCount() {
    const std::size_t count = activeHexes().size();
    // Missing dots are added one at a time, so each suggestion takes the dots before it into
    // account. The resize then trims any surplus, down to none when there is no primary.
    while (dotPositions_.size() < count)
        dotPositions_.push_back(SpaceThemeField::suggestedAuxiliaryPosition(
            dotPositions_, static_cast<int>(dotPositions_.size())));
    dotPositions_.resize(count);
}

void SpaceThemePanelModel::updateDotPosition(int index, const ThemeDotPosition& position) {
    ensureDotPositionCount();
    // With no primary there are no dots, so every index is refused here.
    if (index < 0 || index >= static_cast<int>(dotPositions_.size()))
        return;
    dotPositions_[index] = position;
    auto& auxiliary = composer_.themeAuxiliaryHexes;
    if (index == 0) {
        composer_.themeColorHex = SpaceThemeField::hexForPosition(position);
        // Only a drag of the primary moves the others. Dragging an auxiliary dot changes that dot
        // alone, even while harmony is on.
        if (usesHarmony_ && !auxiliary.empty())
            harmonizeAuxiliaryDots(position);
    } else if (index <= static_cast<int>(auxiliary.size())) {
        auxiliary[index - 1] = SpaceThemeField::hexForPosition(position);
    }
    report();
    changed();
}

void SpaceThemePanelModel::harmonizeAuxiliaryDots(const ThemeDotPosition& primary) {
    auto& auxiliary = composer_.themeAuxiliaryHexes;
    const auto positions = SpaceThemeField::harmonizedPositions(primary, auxiliary.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (i + 1 < dotPositions_.size())
            dotPositions_[i + 1] = positions[i];
        auxiliary[i] = SpaceThemeField::hexForPosition(positions[i]);
    }
}

void SpaceThemePanelModel::toggleHarmony() {
    usesHarmony_ = !usesHarmony_;
    // Turning harmony on rearranges the auxiliary colours around the primary at once. Turning it
    // off changes no colour, so only the views are told.
    if (usesHarmony_ && !dotPositions_.empty() && !auxiliaryHexes().empty()) {
        harmonizeAuxiliaryDots(dotPositions_.front());
        report();
    }
    changed();
}

bool SpaceThemePanelModel::canAddColor() const {
    return auxiliaryHexes().size() < 2;
}

bool SpaceThemePanelModel::canRemoveColor() const {
    return selectedHex() || !auxiliaryHexes().empty();
}

void SpaceThemePanelModel::addAuxiliaryColor() {
    auto& auxiliary = composer_.themeAuxiliaryHexes;
    if (auxiliary.size() >= 2)
        return;
    std::vector<std::string> hexes;
    for (const auto& option : palette())
        hexes.push_back(option.second);
    if (hexes.empty())
        return;
    // The first colour added becomes the primary, taken from the front of the palette.
    if (!selectedHex()) {
        composer_.themeColorHex = hexes.front();
        ensureDotPositionCount();
        dotPositions_[0] = SpaceThemeField::positionForHex(hexes.front());
        report();
        changed();
        return;
    }
    // The search goes on from the colour added last, so repeated adds walk along the palette. This
    // reference may point into auxiliary, so it must not be read after the push_back below.
    const std::string& anchor = auxiliary.empty() ? *selectedHex() : auxiliary.back();
    const auto found = std::find(hexes.begin(), hexes.end(), anchor);
    // An anchor that is not in the palette, such as a dragged colour, counts as index 0, so the
    // scan begins at index 1 and reaches index 0 last.
    const std::size_t start = found == hexes.end() ? 0 : static_cast<std::size_t>(found - hexes.begin());
    const std::size_t n = hexes.size();
    // With only the built-in colours and Mist as primary, the first add tries index 1, Mint, and
    // the next add tries Amber. Colours in use are skipped, and if all are taken nothing changes.
    for (std::size_t k = 1; k <= n; ++k) {
        const std::string& candidate = hexes[(start + k) % n];
        if (candidate == *selectedHex() ||
            std::find(auxiliary.begin(), auxiliary.end(), candidate) != auxiliary.end())
            continue;
        auxiliary.push_back(candidate);
        // The dot must exist before it is indexed: after the push, the new colour's dot index
        // equals the auxiliary count.
        ensureDotPositionCount();
        const int index = static_cast<int>(auxiliary.size());
        dotPositions_[index] = SpaceThemeField::suggestedAuxiliaryPosition(dotPositions_, index);
        report();
        changed();
        return;
    }
}

void SpaceThemePanelModel::removeAuxiliaryColor() {
    auto& auxiliary = composer_.themeAuxiliaryHexes;
    // Colours go in reverse order of adding, the primary last, so removal never leaves auxiliary
    // colours without a primary.
    if (!auxiliary.empty())
        auxiliary.pop_back();
    else if (selectedHex())
        composer_.themeColorHex.reset();
    else
        return;
    if (dotPositions_.size() > activeHexes().size())
        dotPositions_.resize(activeHexes().size());
    report();
    changed();
}

// --- appearance, opacity, texture ----------------------------------------------------

void SpaceThemePanelModel::selectAppearance(SpaceThemeAppearance appearance) {
    // No report() is needed, since the composer previews the appearance itself and report()
    // carries only colours, opacity and texture.
    composer_.selectAppearance(appearance);
    changed();
}

void SpaceThemePanelModel::setOpacity(double value) {
    // An unchanged value stops here, so a slider that repeats its value triggers neither a preview
    // nor a redraw.
    if (composer_.themeOpacity == value)
        return;
    composer_.themeOpacity = value;
    report();
    changed();
}

void SpaceThemePanelModel::setTexture(double value) {
    if (composer_.themeTexture == value)
        return;
    composer_.themeTexture = value;
    report();
    changed();
}

std::string SpaceThemePanelModel::accentHex() const {
    return selectedHex().value_or(neutralAccentHex);
}

void SpaceThemePanelModel::report() {
    // An empty colour list is passed on as well, which is how removing the last colour reaches the
    // preview.
    composer_.previewTheme(activeHexes(), opacity(), texture());
}

void SpaceThemePanelModel::changed() {
    if (onChange)
        onChange();
}

} // namespace orvane
