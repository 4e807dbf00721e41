/*
 * Shows a provider's symbol, name and first keywords, with the host of its home page at the right.
 */
#include "views/settings/SearchProviderSettingsRow.h"

#include <algorithm>

namespace orvane::views {

SearchProviderSettingsRow::SearchProviderSettingsRow(const SearchProvider& provider)
    : SettingsRow(provider.symbolName(), provider.name(), aliasText(provider)) {
    // An address without a host is shown whole, so the column is not left blank.
    const auto& host = provider.homeURL().host();
    host_.set_text(host ? *host : provider.homeURL().absoluteString());
    host_.add_css_class("settings-provider-host");
    host_.set_single_line_mode(true);
    host_.set_ellipsize(Pango::EllipsizeMode::END);
    host_.set_xalign(1);
    // The tiny natural width and the fixed request keep the column at 180 pixels, however long the
    // host is.
    host_.set_max_width_chars(1);
    host_.set_size_request(180, -1);
    addAccessory(host_);
}

std::string SearchProviderSettingsRow::aliasText(const SearchProvider& provider) {
    const auto& aliases = provider.aliases();
    std::string text;
    for (std::size_t i = 0; i < std::min<std::size_t>(aliases.size(), 4); ++i)
        text += (i ? ", " : "") + aliases[i];
    return text;
}

} // namespace orvane::views
