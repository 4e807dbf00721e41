#pragma once

#include "models/Url.h"

#include <optional>

namespace orvane {

// Which addresses reach a tab without the user asking for them: the window a
// page opens, and a tab brought back (at start, from another window, from the
// closed-tab memory) that loads what it showed before on its own.
struct TabAddressRules {
    // What a page at the opener's address may open a window at, as the
    // engine would show it there: never a data: URL or an address the engine
    // cannot show, a local file only to a local page.
    static bool popUpMayOpen(const Url& address, const std::optional<Url>& opener);
    // The address a pop-up's tab holds until its page reports one: only an
    // address a tab brought back may load on its own.
    static std::optional<Url> popUpTabAddress(const std::optional<Url>& requested);
    // What a link of the page at that address opens in a tab of its own when
    // the user asks (the middle button, the page's menu): a web page, or a
    // local file from a local page, as the page itself could open.
    static bool linkOpensInNewTab(const Url& address, const std::optional<Url>& page);
    // An http or https address.
    static bool isWebPage(const Url& address);
    // A web address on a port kept for other services (mail, file transfer,
    // chat and the like: the web's standard list of bad ports), where the
    // engine opens no page.
    static bool usesRestrictedPort(const Url& address);
    // Web pages, a blank page and the program's own pages; a local file only
    // when the user opened one in the tab.
    static bool loadsOnItsOwn(const Url& address, bool userOpenedFile);
    // What the engine opens when the user asks for it: what a tab loads on
    // its own, any local file and an inline data: page. Another program's
    // scheme or an about: page other than the blank one it refuses.
    static bool opensWhenAsked(const Url& address);
    // An address of a scheme the engine has no page for (mailto:, tel:,
    // magnet:, ...), which the desktop hands to the program set for it.
    static bool belongsToAnotherProgram(const Url& address);
};

} // namespace orvane
