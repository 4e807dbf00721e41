#include "models/TabAddressRules.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace orvane {

namespace {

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

bool TabAddressRules::isWebPage(const Url& address) {
    return address.scheme() == "http" || address.scheme() == "https";
}

bool TabAddressRules::linkOpensInNewTab(const Url& address, const std::optional<Url>& page) {
    return isWebPage(address) || (address.isFileURL() && page && page->isFileURL());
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

bool TabAddressRules::opensWhenAsked(const Url& address) {
    // A data: page the user typed is shown; one a page opens is not (above).
    return loadsOnItsOwn(address, true) || address.scheme() == "data";
}

bool TabAddressRules::belongsToAnotherProgram(const Url& address) {
    static constexpr std::string_view engineSchemes[] = {"about", "data", "view-source", "javascript",
                                                         "blob"};
    if (address.scheme().empty() || opensWhenAsked(address))
        return false;
    return std::ranges::find(engineSchemes, address.scheme()) == std::end(engineSchemes);
}

} // namespace orvane
