#include "models/TabAddressRules.h"

namespace orvane {

namespace {

bool isWebPage(const Url& address) {
    return address.scheme() == "http" || address.scheme() == "https";
}

bool isBlankPage(const Url& address) {
    return address.absoluteString() == "about:blank";
}

} // namespace

bool TabAddressRules::popUpMayOpen(const Url& address, const std::optional<Url>& opener) {
    if (isWebPage(address) || isBlankPage(address))
        return true;
    // Both run in the window with the opener's origin; the tab takes the
    // address its page reports.
    if (address.scheme() == "blob" || address.scheme() == "javascript")
        return true;
    if (address.isFileURL())
        return opener && opener->isFileURL();
    return false;
}

std::optional<Url> TabAddressRules::popUpTabAddress(const std::optional<Url>& requested) {
    if (requested && loadsOnItsOwn(*requested, false))
        return requested;
    return std::nullopt;
}

bool TabAddressRules::loadsOnItsOwn(const Url& address, bool userOpenedFile) {
    if (isWebPage(address) || isBlankPage(address) || address.scheme() == "orvane")
        return true;
    return address.isFileURL() && userOpenedFile;
}

} // namespace orvane
