/*
 * Builds Spaces from a set of raw fields and keeps their theme values in range. The constructor
 * passes colours, opacity and texture through the helpers below, so a newly built Space already
 * holds limited values. Names are not touched there: a caller has to run them through
 * normalizedName itself.
 */
#include "models/BrowserSpace.h"

#include "models/SpaceComposerModels.h"

#include "models/HashCombine.h"
#include "platform/UnicodeText.h"

#include <cmath>

namespace orvane {
namespace {

constexpr std::size_t spaceNameLimit = 24;

} // namespace

// The auxiliary colours are checked against the member themeColorHex, because the field of that
// name has been moved from by then; the member must therefore stay declared ahead of them. Without
// a data store id the Space uses its own id.
BrowserSpace::BrowserSpace(Fields fields)
    : id(fields.id), name(std::move(fields.name)), symbolName(std::move(fields.symbolName)),
      themeColorHex(std::move(fields.themeColorHex)),
      themeAuxiliaryColorHexes(
          normalizedAuxiliaryThemeColorHexes(fields.themeAuxiliaryColorHexes, themeColorHex)),
      themeAppearance(fields.themeAppearance), themeOpacity(clampedThemeOpacity(fields.themeOpacity)),
      themeTexture(clampedThemeTexture(fields.themeTexture)),
      dataStoreID(fields.dataStoreID.value_or(fields.id)), createdAt(fields.createdAt) {}

std::string BrowserSpace::normalizedName(const std::string& name) {
    return UnicodeText::prefixCharacters(UnicodeText::trimmingWhitespaceAndNewlines(name), spaceNameLimit);
}

// Cuts to 24 characters but keeps outer blanks, so a space typed between two words survives while
// the name is being entered.
std::string BrowserSpace::limitedNameInput(const std::string& name) {
    return UnicodeText::prefixCharacters(name, spaceNameLimit);
}

BrowserSpace BrowserSpace::makeDefault(Date createdAt) {
    Fields fields;
    fields.name = "";
    fields.symbolName = "circle.grid.2x2";
    fields.createdAt = createdAt;
    return BrowserSpace(fields);
}

std::vector<std::string>
BrowserSpace::normalizedAuxiliaryThemeColorHexes(const std::vector<std::string>& hexes,
                                                 const std::optional<std::string>& primaryHex) {
    std::vector<std::string> result;
    if (!primaryHex)
        return result;
    // Empty entries are skipped without counting towards the limit of two: "", A, B, C gives A, B.
    // Without a primary colour the list stays empty.
    for (const auto& hex : hexes) {
        if (hex.empty())
            continue;
        result.push_back(hex);
        if (result.size() == 2)
            break;
    }
    return result;
}

// Comparisons written so that NaN falls to the minimum.
double BrowserSpace::clampedThemeOpacity(double value) {
    if (!(value >= minimumThemeOpacity))
        return minimumThemeOpacity;
    return value > maximumThemeOpacity ? maximumThemeOpacity : value;
}

// Limits to 0 through 1: -0.2 and NaN give 0, and 1.5 gives 1.
double BrowserSpace::clampedThemeTexture(double value) {
    if (!(value >= 0))
        return 0;
    return value > 1 ? 1 : value;
}

// The primary colour comes first, so a newly built Space gives either no colours or one to three.
std::vector<std::string> BrowserSpace::themePaletteHexes() const {
    if (!themeColorHex)
        return {};
    std::vector<std::string> palette{*themeColorHex};
    palette.insert(palette.end(), themeAuxiliaryColorHexes.begin(), themeAuxiliaryColorHexes.end());
    return palette;
}

std::optional<std::string> BrowserSpace::iconEmoji() const {
    return SpaceIconOption::emoji(symbolName);
}

} // namespace orvane

// Equal Spaces must hash alike, so a field may be added here only if equality compares it too.
std::size_t std::hash<orvane::BrowserSpace>::operator()(const orvane::BrowserSpace& s) const noexcept {
    return orvane::hashValues(s.id, s.name, s.symbolName, s.themeColorHex, s.themeAuxiliaryColorHexes,
                              static_cast<int>(s.themeAppearance), s.themeOpacity, s.themeTexture,
                              s.dataStoreID, s.createdAt);
}
