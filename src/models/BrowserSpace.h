#pragma once

#include "models/DecodingError.h"
#include "models/SpaceThemeAppearance.h"
#include "models/Uuid.h"
#include "platform/Date.h"

#include <nlohmann/json_fwd.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One Space: a named, themed workspace of a window with its own icon, theme
// and website data store. Building one (initialiser or decoder) normalises
// the theme; code assigning the fields directly keeps to the same limits.
struct BrowserSpace {
    static constexpr double minimumThemeOpacity = 0.3;
    static constexpr double maximumThemeOpacity = 0.9;
    static constexpr double defaultThemeOpacity = 0.5;

    // The initialiser's arguments by name; a missing dataStoreID becomes id.
    struct Fields {
        Uuid id = Uuid::random();
        std::string name = "Space";
        std::string symbolName = "sparkle";
        std::optional<std::string> themeColorHex{};
        std::vector<std::string> themeAuxiliaryColorHexes{};
        SpaceThemeAppearance themeAppearance = SpaceThemeAppearance::automatic;
        double themeOpacity = defaultThemeOpacity;
        double themeTexture = 0;
        std::optional<Uuid> dataStoreID{};
        Date createdAt = std::chrono::system_clock::now();
    };

    BrowserSpace() : BrowserSpace(Fields{}) {}
    explicit BrowserSpace(Fields fields);

    Uuid id{};
    std::string name{};
    std::string symbolName{};                            // a symbol name, or "emoji:" and the emoji
    std::optional<std::string> themeColorHex{};          // "#RRGGBB"
    std::vector<std::string> themeAuxiliaryColorHexes{}; // at most two, none empty, none without a primary
    SpaceThemeAppearance themeAppearance = SpaceThemeAppearance::automatic;
    double themeOpacity = defaultThemeOpacity; // 0.3 to 0.9
    double themeTexture = 0;                   // 0 to 1
    Uuid dataStoreID{};                        // equal to id when the Space has its own store
    Date createdAt{};

    // Drops empty texts and keeps the first two; nothing without a primary.
    static std::vector<std::string>
    normalizedAuxiliaryThemeColorHexes(const std::vector<std::string>& hexes,
                                       const std::optional<std::string>& primaryHex);
    static double clampedThemeOpacity(double value);
    // Trimmed, then cut to the name limit.
    static std::string normalizedName(const std::string& name);
    // What the name field accepts while typing: cut, not trimmed.
    static std::string limitedNameInput(const std::string& name);
    // The unnamed Space a window starts with when it has none.
    static BrowserSpace makeDefault(Date createdAt);
    static double clampedThemeTexture(double value);

    // The primary colour and the further ones; empty without a primary.
    std::vector<std::string> themePaletteHexes() const;
    // The text after "emoji:" in symbolName, or nullopt for a plain symbol.
    std::optional<std::string> iconEmoji() const;

    // Lenient decoding: every key may be missing or null; a value of the
    // wrong type or an unknown appearance fails the whole record.
    static tl::expected<BrowserSpace, DecodingError> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    friend bool operator==(const BrowserSpace&, const BrowserSpace&) = default;
};

} // namespace orvane

template <> struct std::hash<orvane::BrowserSpace> {
    std::size_t operator()(const orvane::BrowserSpace& space) const noexcept;
};
