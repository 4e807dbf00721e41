/*
 * Turns a Space into JSON and back. Decoding gathers the values in a Fields, with a default for
 * each absent key, and hands them to the constructor, so a stored theme is normalised like a new
 * one. Encoding writes the members as they stand.
 */
#include "models/BrowserSpace.h"

#include "models/JsonDecoder.h"
#include "models/JsonEncoder.h"

#include <nlohmann/json.hpp>

namespace orvane {

tl::expected<BrowserSpace, DecodingError> BrowserSpace::fromJson(const nlohmann::json& json) {
    JsonDecoder in(json);
    Fields f;
    // A record without an id gets a new random one at each decoding, so two reads of it do not
    // compare equal.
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
    // Needs f.id from above: a record without a store id uses its own id, even one just made up.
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
