#pragma once

#include "services/pages/SearchProvider.h"

#include <string>
#include <utility>
#include <vector>

namespace orvane {

class Preferences;

// The default search engine as the settings offer it: one of the six
// engines the picker lists, stored by id. The General and Search tabs edit
// the same preference with the same options, so they always agree.
struct DefaultSearchEngineSetting {
    static constexpr const char* key = "Orvane.Settings.ZuvOption.DefaultSearchProvider";
    static constexpr const char* suggestionsKey = "Orvane.Settings.ZuvOption.ShowSearchSuggestions";

    // The first provider of the table's id ("google").
    static std::string defaultValue();
    // The stored id, or the default while none is stored.
    static std::string stored(const Preferences& preferences);
    // The picker's title of a provider: "Microsoft Bing", "Yahoo!", else its name.
    static std::string title(const SearchProvider& provider);
    // (id, title) of the offered engines, in picker order.
    static std::vector<std::pair<std::string, std::string>> options();
    // Replaces a stored id that is not offered (an unknown id, an empty
    // text, or a provider that is not offered such as "youtube") by the
    // default; writes nothing when the value already is one of them.
    static void normalize(Preferences& preferences);
};

} // namespace orvane
