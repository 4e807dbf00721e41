/*
 * Holds the welcome page's address, parsed once on first use.
 */
#include "models/BrowserInternalPage.h"

namespace orvane {

const Url& BrowserInternalPage::welcomeURL() {
    static const Url url = *Url::parse("orvane://welcome");
    return url;
}

} // namespace orvane
