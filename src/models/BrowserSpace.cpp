#include "models/BrowserSpace.h"

#include "models/SpaceComposerModels.h"

#include "models/HashCombine.h"
#include "models/JsonDecoder.h"
#include "models/JsonEncoder.h"
#include "platform/UnicodeText.h"

#include <cmath>

namespace orvane {
namespace {

constexpr std::size_t spaceNameLimit = 24;

} // namespace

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

double BrowserSpace::clampedThemeTexture(double value) {
    if (!(value >= 0))
        return 0;
    return value > 1 ? 1 : value;
}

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

tl::expected<BrowserSpace, DecodingError> BrowserSpace::fromJson(const nlohmann::json& json) {
    JsonDecoder in(json);
    Fields f;
    f.id = in.uuid("id").value_or(Uuid::random());
    f.name = in.string("name").value_or("Space");
    f.symbolName = in.string("symbolName").value_or("sparkle");
    f.themeColorHex = in.string("themeColorHex");
    f.themeAuxiliaryColorHexes =
        in.stringList("themeAuxiliaryColorHexes").value_or(std::vector<std::string>{});
    f.themeAppearance = SpaceThemeAppearance::automatic;
    if (auto text = in.string("themeAppearance")) {
        if (auto appearance = spaceThemeAppearanceFromRawValue(*text))
            f.themeAppearance = *appearance;
        else
            in.fail(DecodingError::Kind::dataCorrupted, "themeAppearance");
    }
    f.themeOpacity = in.number("themeOpacity").value_or(defaultThemeOpacity);
    f.themeTexture = in.number("themeTexture").value_or(0);
    f.dataStoreID = in.uuid("dataStoreID").value_or(f.id);
    f.createdAt = in.date("createdAt").value_or(std::chrono::system_clock::now());
    return decodingResult(in, BrowserSpace(std::move(f)));
}

nlohmann::json BrowserSpace::toJson() const {
    JsonEncoder out;
    out.encode("id", id);
    out.encode("name", name);
    out.encode("symbolName", symbolName);
    out.encode("themeColorHex", themeColorHex);
    out.encode("themeAuxiliaryColorHexes", themeAuxiliaryColorHexes);
    out.encode("themeAppearance", rawValue(themeAppearance));
    out.encode("themeOpacity", themeOpacity);
    out.encode("themeTexture", themeTexture);
    out.encode("dataStoreID", dataStoreID);
    out.encode("createdAt", createdAt);
    return out.json();
}

} // namespace orvane

std::size_t std::hash<orvane::BrowserSpace>::operator()(const orvane::BrowserSpace& s) const noexcept {
    return orvane::hashValues(s.id, s.name, s.symbolName, s.themeColorHex, s.themeAuxiliaryColorHexes,
                              static_cast<int>(s.themeAppearance), s.themeOpacity, s.themeTexture,
                              s.dataStoreID, s.createdAt);
}
