/*
 * Converts the appearance setting to and from its stored text through one table, so both
 * directions agree.
 */
#include "models/WebsiteAppearance.h"

#include "models/RawValueTable.h"

namespace orvane {

namespace {
constexpr RawValueTable<WebsiteAppearance, 3> rawValues{{{
    {WebsiteAppearance::automatic, "automatic"},
    {WebsiteAppearance::light, "light"},
    {WebsiteAppearance::dark, "dark"},
}}};
} // namespace

std::string rawValue(WebsiteAppearance appearance) {
    return rawValues.rawValue(appearance);
}

WebsiteAppearance websiteAppearanceFromStoredValue(const std::optional<std::string>& storedValue) {
    // A missing preference and an unknown text both end in dark, so the caller needs no error
    // path.
    if (!storedValue)
        return WebsiteAppearance::dark;
    return rawValues.fromRawValue(*storedValue).value_or(WebsiteAppearance::dark);
}

} // namespace orvane
