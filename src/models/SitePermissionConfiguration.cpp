/*
 * Answers and changes per-origin decisions held as one JSON text. The Preferences overloads read
 * that text and hand it to the functions that work on text alone; a change parses it into a map,
 * edits one origin and encodes the whole map again. Nothing is cached, so each query parses the
 * text anew. Calls that take a URL build their key with originKey, so lookups and changes agree on
 * it.
 */
#include "models/SitePermissionConfiguration.h"

#include "models/HostText.h"
#include "platform/Preferences.h"

#include <glib.h>
#include <nlohmann/json.hpp>

namespace orvane {

namespace {
// The input must be valid UTF-8, which g_utf8_strdown requires; originKey checks that first. The
// returned buffer belongs to the caller, so it is copied and then freed.
std::string lowercased(const std::string& text) {
    gchar* lowered = g_utf8_strdown(text.c_str(), -1);
    std::string result = lowered ? lowered : "";
    g_free(lowered);
    return result;
}
} // namespace

std::optional<std::string> SitePermissionConfiguration::originKey(const std::string& scheme,
                                                                  const std::string& host, int port) {
    if (!g_utf8_validate(scheme.c_str(), -1, nullptr) || !g_utf8_validate(host.c_str(), -1, nullptr))
        return std::nullopt;
    std::string lowScheme = lowercased(scheme), lowHost = lowercased(host);
    if (lowScheme.empty() || lowHost.empty())
        return std::nullopt;
    // A missing port and the scheme's own port must give the same key: https with port 0 or 443
    // ends in :443 either way. Schemes other than http and https keep the 0.
    if (port == 0)
        port = lowScheme == "https" ? 443 : lowScheme == "http" ? 80 : 0;
    return lowScheme + "://" + lowHost + ":" + std::to_string(port);
}

std::optional<std::string> SitePermissionConfiguration::originKey(const Url& url) {
    if (url.scheme() != "http" && url.scheme() != "https")
        return std::nullopt;
    auto host = lowercasedHost(url);
    if (!host || host->empty())
        return std::nullopt;
    return originKey(url.scheme(), *host, url.port().value_or(0));
}

SitePermissionConfiguration::Overrides
SitePermissionConfiguration::overrides(const std::optional<std::string>& text) {
    if (!text)
        return {};
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return {};
    Overrides result;
    for (const auto& [origin, decisions] : parsed.items()) {
        // One malformed entry voids the whole text, including origins already read, so the result
        // is either complete or empty.
        if (!decisions.is_object())
            return {};
        OriginDecisions& map = result[origin];
        for (const auto& [permission, decision] : decisions.items()) {
            if (!decision.is_string())
                return {}; // not a map of maps of texts
            // The names are not checked here, so ones this code does not know survive a rewrite.
            map[permission] = decision.get<std::string>();
        }
    }
    return result;
}

std::string SitePermissionConfiguration::encoded(const Overrides& overrides) {
    // Starting from an object makes an empty map encode as {}; a default json value would be
    // written as null.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [origin, decisions] : overrides)
        object[origin] = decisions;
    // The replace handler swaps invalid UTF-8 for the replacement character, where the default
    // handler would throw. The -1 keeps the text on one line.
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

SitePermissionDecision SitePermissionConfiguration::decision(const Preferences& preferences,
                                                             SitePermission permission, const Url& url) {
    return decision(permission, url, preferences.string(preferenceKey));
}

SitePermissionDecision SitePermissionConfiguration::decision(const Preferences& preferences,
                                                             SitePermission permission,
                                                             const std::string& originKey) {
    return decision(permission, originKey, preferences.string(preferenceKey));
}

bool SitePermissionConfiguration::hasDecisions(const Preferences& preferences, const Url& url) {
    return hasDecisions(url, preferences.string(preferenceKey));
}

SitePermissionDecision
SitePermissionConfiguration::decision(SitePermission permission, const Url& url,
                                      const std::optional<std::string>& storedOverrides) {
    auto key = originKey(url);
    if (!key)
        return defaultDecision(permission);
    return decision(permission, *key, storedOverrides);
}

SitePermissionDecision
SitePermissionConfiguration::decision(SitePermission permission, const std::string& originKey,
                                      const std::optional<std::string>& storedOverrides) {
    auto map = overrides(storedOverrides);
    auto origin = map.find(originKey);
    if (origin != map.end()) {
        auto entry = origin->second.find(rawValue(permission));
        // A stored text that is no known decision counts as absent, so the default answers.
        if (entry != origin->second.end())
            if (auto decision = sitePermissionDecisionFromRawValue(entry->second))
                return *decision;
    }
    return defaultDecision(permission);
}

void SitePermissionConfiguration::setDecision(Preferences& preferences, SitePermissionDecision decision,
                                              SitePermission permission, const Url& url) {
    if (auto text = withDecision(preferences.string(preferenceKey), decision, permission, url))
        preferences.setString(preferenceKey, *text);
}

std::optional<std::string>
SitePermissionConfiguration::withDecision(const std::optional<std::string>& storedOverrides,
                                          SitePermissionDecision decision, SitePermission permission,
                                          const Url& url) {
    auto key = originKey(url);
    if (!key)
        return std::nullopt;
    auto map = overrides(storedOverrides);
    // The lookup adds an empty entry for a new origin; the branches at the end either erase it or
    // fill it.
    OriginDecisions origin = map[*key];
    // Choosing deny for the camera stores it under the origin. Choosing ask later erases it, since
    // ask is the camera's default, and an origin left empty goes too, which turns a text with only
    // that entry into {}.
    if (decision == defaultDecision(permission))
        origin.erase(rawValue(permission));
    else
        origin[rawValue(permission)] = rawValue(decision);
    if (origin.empty())
        map.erase(*key);
    else
        map[*key] = std::move(origin);
    return encoded(map);
}

bool SitePermissionConfiguration::hasDecisions(const Url& url,
                                               const std::optional<std::string>& storedOverrides) {
    auto key = originKey(url);
    if (!key)
        return false;
    auto map = overrides(storedOverrides);
    auto origin = map.find(*key);
    // An origin stored with an empty object counts as having no decisions.
    return origin != map.end() && !origin->second.empty();
}

void SitePermissionConfiguration::resetDecisions(Preferences& preferences, const Url& url) {
    if (auto text = withoutDecisions(preferences.string(preferenceKey), url))
        preferences.setString(preferenceKey, *text);
}

std::optional<std::string>
SitePermissionConfiguration::withoutDecisions(const std::optional<std::string>& storedOverrides,
                                              const Url& url) {
    auto key = originKey(url);
    if (!key)
        return std::nullopt;
    auto map = overrides(storedOverrides);
    // Erasing an absent key does nothing; the text is still returned, so resetDecisions writes it
    // back regardless.
    map.erase(*key);
    return encoded(map);
}

} // namespace orvane
