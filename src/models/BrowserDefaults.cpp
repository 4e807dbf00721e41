/*
 * Supplies shared default texts and Google addresses, each held in a static or borrowed from the
 * command titles.
 */
#include "models/BrowserDefaults.h"

#include "models/BrowserCommandTitles.h"
#include "platform/Localization.h"

namespace orvane {

const std::string& BrowserDefaults::newTabTitle() {
    return BrowserCommandTitles::newTab();
}

const std::string& BrowserDefaults::addressPlaceholder() {
    static const std::string text = tr("Search or enter URL");
    return text;
}

const Url& BrowserDefaults::googleHomeURL() {
    // The parse result is dereferenced unchecked, so an edited literal must still parse.
    static const Url url = *Url::parse("https://www.google.com/");
    return url;
}

const Url& BrowserDefaults::googleSearchURL() {
    static const Url url = *Url::parse("https://www.google.com/search");
    return url;
}

} // namespace orvane
