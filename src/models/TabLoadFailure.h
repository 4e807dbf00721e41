#pragma once

#include "models/LoadError.h"
#include "models/Url.h"

#include <optional>
#include <string>

namespace orvane {

// Why a tab's page failed to load or to stay shown, with the texts of the
// in-tab error page that takes its place.
struct TabLoadFailure {
    // heldBack: a tab that came back with an address it does not load on
    // its own (TabAddressRules); it loads once the user asks.
    enum class Kind { offline, dnsFailure, connectionFailure, processTerminated, generic, heldBack };

    Kind kind = Kind::generic;
    std::optional<Url> failedURL{};
    std::string message{}; // the error's description; empty for processTerminated

    // Classifies a navigation error; nullopt when there is nothing to show
    // (a cancelled load, a load handed over by a policy decision). Never
    // yields processTerminated: that is built directly when the web process ends.
    // Without a network the engine still reports a failed name lookup or
    // connection, not a missing network; with networkIsAvailable false those
    // count as offline.
    static std::optional<TabLoadFailure> make(const LoadError& error, const std::optional<Url>& failedURL,
                                              bool networkIsAvailable = true);
    static TabLoadFailure heldBackAddress(const Url& address);

    std::string title() const;
    std::string guidance() const;
    std::string retryTitle() const;
    std::string symbolName() const;

    friend bool operator==(const TabLoadFailure&, const TabLoadFailure&) = default;
};

} // namespace orvane
