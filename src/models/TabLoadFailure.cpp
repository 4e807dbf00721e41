#include "models/TabLoadFailure.h"

#include "models/LocalDevelopment.h"
#include "platform/Localization.h"

#include <gio/gio.h>

namespace orvane {

namespace {
using Kind = TabLoadFailure::Kind;

// Cancelling a navigation reaches the view as WebKit's own cancelled error;
// a bare GIO cancellation is an aborted connection and is shown.
Kind classifyIOError(int code) {
    switch (code) {
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return Kind::offline;
    case G_IO_ERROR_HOST_NOT_FOUND:
        return Kind::dnsFailure;
    // A closed connection is the server's doing while the network is up;
    // without a network it counts as offline below.
    case G_IO_ERROR_CONNECTION_CLOSED:
    case G_IO_ERROR_TIMED_OUT:
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_HOST_UNREACHABLE:
        return Kind::connectionFailure;
    default:
        return Kind::generic;
    }
}

std::optional<Kind> classify(const LoadError& error) {
    const std::string& domain = error.domain;
    if (domain == LoadError::ioDomain)
        return classifyIOError(error.code);
    if (domain == LoadError::resolverDomain)
        return Kind::dnsFailure;
    if (domain == LoadError::tlsDomain)
        return Kind::connectionFailure;
    if (domain == LoadError::webKitNetworkDomain && error.code == LoadError::webKitNetworkCancelled)
        return std::nullopt;
    // A download or another policy decision took the load over.
    if (domain == LoadError::webKitPolicyDomain && error.code == LoadError::webKitPolicyFrameLoadInterrupted)
        return std::nullopt;
    return Kind::generic;
}

// A lookup or connection that failed because there is no network at all. A
// refused certificate says something about the server, and a page on this
// machine does not need the network.
bool failedForLackOfNetwork(const LoadError& error, Kind kind, const std::optional<Url>& failedURL) {
    if (error.domain == LoadError::tlsDomain)
        return false;
    if (kind != Kind::dnsFailure && kind != Kind::connectionFailure)
        return false;
    return !(failedURL && isLocalDevelopment(*failedURL));
}
} // namespace

std::optional<TabLoadFailure>
TabLoadFailure::make(const LoadError& error, const std::optional<Url>& failedURL, bool networkIsAvailable) {
    auto kind = classify(error);
    if (!kind)
        return std::nullopt;
    if (!networkIsAvailable && failedForLackOfNetwork(error, *kind, failedURL))
        kind = Kind::offline;
    return TabLoadFailure{*kind, failedURL, error.localizedDescription};
}

TabLoadFailure TabLoadFailure::heldBackAddress(const Url& address) {
    // A data: URL can be as long as a page: the text shows its start.
    constexpr std::size_t shownLength = 120;
    std::string shown = address.absoluteString();
    if (g_utf8_strlen(shown.c_str(), static_cast<gssize>(shown.size())) > static_cast<glong>(shownLength)) {
        const char* end = g_utf8_offset_to_pointer(shown.c_str(), shownLength);
        shown = std::string(shown.c_str(), end) + "\u2026";
    }
    return {Kind::heldBack, address,
            tr("Addresses like {address} are opened only when you ask.", {{"address", shown}})};
}

std::string TabLoadFailure::title() const {
    switch (kind) {
    case Kind::offline:
        return tr("You're Offline");
    case Kind::dnsFailure:
        return tr("Server Not Found");
    case Kind::connectionFailure:
        return tr("Can't Open This Page");
    case Kind::processTerminated:
        return tr("This Page Had a Problem");
    case Kind::heldBack:
        return tr("This Page Isn't Opened on Its Own");
    case Kind::generic:
        break;
    }
    return tr("Page Failed to Load");
}

std::string TabLoadFailure::guidance() const {
    switch (kind) {
    case Kind::offline:
        return tr("This page will load automatically when your connection returns.");
    case Kind::processTerminated:
        return tr("Something went wrong showing this page. Your tab is still here.");
    default:
        return message;
    }
}

std::string TabLoadFailure::retryTitle() const {
    switch (kind) {
    case Kind::processTerminated:
        return tr("Reload Page");
    case Kind::heldBack:
        return tr("Open Page");
    default:
        return tr("Try Again");
    }
}

std::string TabLoadFailure::symbolName() const {
    switch (kind) {
    case Kind::offline:
        return "wifi.slash";
    case Kind::dnsFailure:
        return "globe.badge.chevron.backward";
    case Kind::processTerminated:
        return "arrow.clockwise.circle";
    case Kind::heldBack:
        return "hand.raised";
    case Kind::connectionFailure:
    case Kind::generic:
        break;
    }
    return "exclamationmark.triangle";
}

} // namespace orvane
