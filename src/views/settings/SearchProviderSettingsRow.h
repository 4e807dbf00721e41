#pragma once

#include "services/pages/SearchProvider.h"
#include "views/settings/kit/SettingsRow.h"

namespace orvane::views {

// One search provider in the Search tab: its symbol and name, its first
// keywords and the host of its home page. It only informs.
class SearchProviderSettingsRow : public SettingsRow {
public:
    explicit SearchProviderSettingsRow(const SearchProvider& provider);

    // The first four keywords, joined with ", ".
    static std::string aliasText(const SearchProvider& provider);

private:
    Gtk::Label host_;
};

} // namespace orvane::views
