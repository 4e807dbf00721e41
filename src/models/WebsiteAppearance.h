#pragma once

#include <array>
#include <optional>
#include <string>

namespace orvane {

// The colour scheme the browser asks of web pages.
enum class WebsiteAppearance { automatic, light, dark };

inline constexpr std::array<WebsiteAppearance, 3> allWebsiteAppearances = {
    WebsiteAppearance::automatic, WebsiteAppearance::light, WebsiteAppearance::dark};

// The preference holding the raw value; the settings show "dark" when absent.
inline constexpr const char* websiteAppearancePreferenceKey = "Orvane.Settings.ZuvOption.WebsiteAppearance";

// "automatic", "light", "dark"; also the id.
std::string rawValue(WebsiteAppearance appearance);
// The case of the stored preference text; dark for a missing or unknown text
// (compared exactly).
WebsiteAppearance websiteAppearanceFromStoredValue(const std::optional<std::string>& storedValue);

} // namespace orvane
