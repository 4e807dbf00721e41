/*
 * Links the preference that holds an engine's id to the provider tables of NavigationService,
 * which decide the ids on offer. A stored id may be one that is not offered, so normalize has to
 * run before the value is matched against options.
 */
#include "services/pages/DefaultSearchEngineSetting.h"

#include "platform/Preferences.h"
#include "services/pages/NavigationService.h"

namespace orvane {

std::string DefaultSearchEngineSetting::defaultValue() {
    const auto& providers = NavigationService::searchProviders();
    // The literal covers an empty table, where front() would be undefined behaviour.
    return providers.empty() ? "google" : providers.front().id();
}

std::string DefaultSearchEngineSetting::stored(const Preferences& preferences) {
    // The default replaces an absent value; a stored empty text is returned as it is and left to
    // normalize.
    return preferences.string(key).value_or(defaultValue());
}

std::string DefaultSearchEngineSetting::title(const SearchProvider& provider) {
    if (provider.id() == "bing")
        return "Microsoft Bing";
    if (provider.id() == "yahoo")
        return "Yahoo!";
    return provider.name();
}

std::vector<std::pair<std::string, std::string>> DefaultSearchEngineSetting::options() {
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& provider : NavigationService::defaultSearchProviders())
        result.emplace_back(provider.id(), title(provider));
    return result;
}

void DefaultSearchEngineSetting::normalize(Preferences& preferences) {
    const std::string current = stored(preferences);
    const std::string& normalized = NavigationService::defaultSearchProvider(current).id();
    if (normalized != current)
        preferences.setString(key, normalized);
}

} // namespace orvane
