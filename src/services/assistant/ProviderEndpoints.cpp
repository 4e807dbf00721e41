/*
 * Reads the providers' base addresses from the preferences and decides whether a personal key may
 * go to one. configured() only tidies the text and checks nothing, so a caller asks refusal()
 * about an address before it puts a key in a request to it.
 */
#include "services/assistant/ProviderEndpoints.h"

#include "platform/Localization.h"
#include "platform/Preferences.h"
#include "services/cloud/CloudServiceAddress.h"

namespace orvane {

namespace {

std::string address(const Preferences& preferences, const char* key, const char* fallback) {
    std::string text = preferences.string(key).value_or(fallback);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

ProviderEndpoints ProviderEndpoints::configured(const Preferences& preferences) {
    ProviderEndpoints endpoints;
    endpoints.openAIBaseURL = address(preferences, openAIPreferenceKey, openAIDefaultURL);
    endpoints.anthropicBaseURL = address(preferences, anthropicPreferenceKey, anthropicDefaultURL);
    endpoints.googleBaseURL = address(preferences, googlePreferenceKey, googleDefaultURL);
    return endpoints;
}

std::optional<std::string> ProviderEndpoints::refusal(const std::string& baseURL, const char* preferenceKey) {
    // The hosted service's rule: https, or http to this computer only.
    if (CloudServiceAddress::parse(baseURL))
        return std::nullopt;
    return tr("Orvane can’t send your key to “{address}”: it connects over https, or over http only to this "
              "computer (127.0.0.1, ::1 or localhost). Change “{key}” in the preferences file.",
              {{"address", baseURL}, {"key", preferenceKey}});
}

} // namespace orvane
