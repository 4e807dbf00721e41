#pragma once

#include "models/SitePermission.h"
#include "models/SitePermissionDecision.h"
#include "models/Url.h"

#include <map>
#include <optional>
#include <string>

namespace orvane {

class Preferences;

// Per-origin decisions for camera, microphone and pop-up windows, kept in one
// preference as JSON: origin key -> permission raw value -> decision raw
// value. A decision equal to the permission's default is never stored, and an
// origin left without decisions is removed.
//
// storedOverrides is the preference's text as a caller that observes it
// already holds; nullopt is no decision stored.
struct SitePermissionConfiguration {
    static constexpr const char* preferenceKey = "Orvane.SitePermissionOverrides";

    // "scheme://host:port", lowercased, port 0 filled in as 443 for https and
    // 80 for http; nullopt when scheme or host is empty.
    static std::optional<std::string> originKey(const std::string& scheme, const std::string& host, int port);
    // Only http and https URLs with a host have one.
    static std::optional<std::string> originKey(const Url& url);

    static SitePermissionDecision decision(SitePermission permission, const Url& url,
                                           const std::optional<std::string>& storedOverrides);
    static SitePermissionDecision decision(SitePermission permission, const std::string& originKey,
                                           const std::optional<std::string>& storedOverrides);
    static SitePermissionDecision decision(const Preferences& preferences, SitePermission permission,
                                           const Url& url);
    static SitePermissionDecision decision(const Preferences& preferences, SitePermission permission,
                                           const std::string& originKey);
    // Stores the decision, or removes it when it is the default; writes the
    // preference even when nothing changed. Nothing for a URL without an origin.
    static void setDecision(Preferences& preferences, SitePermissionDecision decision,
                            SitePermission permission, const Url& url);
    static bool hasDecisions(const Url& url, const std::optional<std::string>& storedOverrides);
    static bool hasDecisions(const Preferences& preferences, const Url& url);
    // Removes every decision of the URL's origin.
    static void resetDecisions(Preferences& preferences, const Url& url);
    // The same changes made to a text held elsewhere: the new text, or
    // nullopt for a URL without an origin.
    static std::optional<std::string> withDecision(const std::optional<std::string>& storedOverrides,
                                                   SitePermissionDecision decision, SitePermission permission,
                                                   const Url& url);
    static std::optional<std::string> withoutDecisions(const std::optional<std::string>& storedOverrides,
                                                       const Url& url);

private:
    using OriginDecisions = std::map<std::string, std::string>;
    using Overrides = std::map<std::string, OriginDecisions>;
    static Overrides overrides(const std::optional<std::string>& text);
    static std::string encoded(const Overrides& overrides);
};

} // namespace orvane
