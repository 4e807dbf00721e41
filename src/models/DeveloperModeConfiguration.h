#pragma once

#include "models/Url.h"

#include <map>
#include <optional>
#include <string>

namespace orvane {

class Preferences;

// Per-site developer mode: on by default for local development servers, and
// for any site the user turns it on for. The choices live in one preference,
// the JSON text of a map from normalised host to a boolean; an entry always
// wins over the local-development rule.
//
// storedOverrides is the preference's text as a caller that observes it
// already holds; nullopt is no choice stored.
struct DeveloperModeConfiguration {
    static constexpr const char* preferenceKey = "Orvane.DeveloperModeSiteOverrides";

    static bool isEnabled(const Url& url, const std::optional<std::string>& storedOverrides);
    static bool isEnabled(const Preferences& preferences, const Url& url);
    // Stores the choice for the URL's host (false is stored too); nothing
    // happens for a URL without a host.
    static void setEnabled(Preferences& preferences, bool enabled, const Url& url);
    // The same change made to a text held elsewhere: the new text, or nullopt
    // for a URL without a host.
    static std::optional<std::string> withEnabled(const std::optional<std::string>& storedOverrides,
                                                  bool enabled, const Url& url);
    // The normalised host, for the developer views.
    static std::optional<std::string> displayHost(const Url& url);

private:
    using Overrides = std::map<std::string, bool>;
    // The host decoded, lowercased, without dots at either end; nullopt when
    // nothing is left.
    static std::optional<std::string> normalizedHost(const Url& url);
    static Overrides overrides(const std::optional<std::string>& text);
    static std::string encoded(const Overrides& overrides);
};

} // namespace orvane
