/*
 * Decides whether developer mode is on for a URL by looking up its normalised host in the stored
 * map, then falling back to the local-development rule. A change decodes the whole map, sets one
 * entry and encodes it again. Reading and writing both take their key from normalizedHost, so a
 * choice is found again under the host it was stored for.
 */
#include "models/DeveloperModeConfiguration.h"

#include "models/HostText.h"
#include "models/LocalDevelopment.h"
#include "platform/Preferences.h"

#include <nlohmann/json.hpp>

namespace orvane {

std::optional<std::string> DeveloperModeConfiguration::normalizedHost(const Url& url) {
    auto lowered = lowercasedHost(url);
    if (!lowered)
        return std::nullopt;
    const std::string& host = *lowered;
    auto first = host.find_first_not_of('.');
    // A host made only of dots counts as no host. Past this check a last non-dot character must
    // exist too, so the next search needs no test.
    if (first == std::string::npos)
        return std::nullopt;
    auto last = host.find_last_not_of('.');
    // For ".example.com." first is 1 and last is 11, so 11 characters are kept: "example.com".
    return host.substr(first, last - first + 1);
}

DeveloperModeConfiguration::Overrides
DeveloperModeConfiguration::overrides(const std::optional<std::string>& text) {
    if (!text)
        return {};
    // With exceptions turned off, malformed text gives a discarded value instead of throwing.
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return {};
    Overrides result;
    for (const auto& [host, value] : parsed.items()) {
        // One value of another type rejects the whole map, including the entries already copied.
        if (!value.is_boolean())
            return {}; // not an object of booleans
        result[host] = value.get<bool>();
    }
    return result;
}

std::string DeveloperModeConfiguration::encoded(const Overrides& overrides) {
    nlohmann::json object = overrides;
    // The replace handler writes U+FFFD for invalid UTF-8 in a key, where the default handler
    // would throw.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool DeveloperModeConfiguration::isEnabled(const Url& url,
                                           const std::optional<std::string>& storedOverrides) {
    auto host = normalizedHost(url);
    if (!host)
        return false;
    auto map = overrides(storedOverrides);
    if (auto entry = map.find(*host); entry != map.end())
        return entry->second;
    return isLocalDevelopment(url);
}

bool DeveloperModeConfiguration::isEnabled(const Preferences& preferences, const Url& url) {
    return isEnabled(url, preferences.string(preferenceKey));
}

void DeveloperModeConfiguration::setEnabled(Preferences& preferences, bool enabled, const Url& url) {
    if (auto text = withEnabled(preferences.string(preferenceKey), enabled, url))
        preferences.setString(preferenceKey, *text);
}

std::optional<std::string>
DeveloperModeConfiguration::withEnabled(const std::optional<std::string>& storedOverrides, bool enabled,
                                        const Url& url) {
    auto host = normalizedHost(url);
    if (!host)
        return std::nullopt;
    // Text that cannot be read counts as an empty map, so the new text then holds this host alone.
    auto map = overrides(storedOverrides);
    map[*host] = enabled;
    return encoded(map);
}

std::optional<std::string> DeveloperModeConfiguration::displayHost(const Url& url) {
    return normalizedHost(url);
}

} // namespace orvane
