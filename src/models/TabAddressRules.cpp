/*
 * Decides from an address's scheme and port, and from the page or user action behind it, where it
 * may open. The rules keep no state and build on one another: popUpTabAddress and opensWhenAsked
 * both rest on loadsOnItsOwn, and belongsToAnotherProgram rules out whatever opensWhenAsked
 * accepts. Plain comparison with lower-case scheme names is enough because Url lower-cases the
 * scheme while parsing.
 */
#include "models/TabAddressRules.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace orvane {

namespace {

// The whole text must match, so about:blank with a query or fragment does not count as blank.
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

bool TabAddressRules::usesRestrictedPort(const Url& address) {
    static constexpr int badPorts[] = {
        1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,   43,   53,
        69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,  117,  119,  123,
        135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,  526,  530,  531,  532,
        540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,  1719, 1720, 1723, 2049, 3659,
        4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669, 6679, 6697, 10080};
    // Holds only a port written in the address: https with :993 is restricted, while https without
    // a port leaves this empty and gives false.
    const auto port = address.port();
    return isWebPage(address) && port &&
           std::find(std::begin(badPorts), std::end(badPorts), *port) != std::end(badPorts);
}

bool TabAddressRules::linkOpensInNewTab(const Url& address, const std::optional<Url>& page) {
    return isWebPage(address) || (address.isFileURL() && page && page->isFileURL());
}

std::optional<Url> TabAddressRules::popUpTabAddress(const std::optional<Url>& requested) {
    // Passing false drops file addresses, and the blob: and javascript: ones that popUpMayOpen
    // lets through are dropped too; such a tab starts without an address.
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
    // Schemes listed here stay with the engine even where opensWhenAsked refuses them:
    // view-source: gives false, mailto: gives true.
    static constexpr std::string_view engineSchemes[] = {"about", "data", "view-source", "javascript",
                                                         "blob"};
    if (address.scheme().empty() || opensWhenAsked(address))
        return false;
    return std::ranges::find(engineSchemes, address.scheme()) == std::end(engineSchemes);
}

} // namespace orvane
