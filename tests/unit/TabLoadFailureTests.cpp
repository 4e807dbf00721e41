/*
 * Checks how a load error becomes the failure a tab shows: an error's domain and code, the address
 * and whether there is a network go into TabLoadFailure::make, which gives a kind or nothing at
 * all. The kind then decides the title, guidance, retry label and symbol. Tables cover the mapping
 * and the texts with hand-made errors, and the last test sends requests through libsoup to see
 * that the stack reports the domains and codes the table assumes. Those requests complete on the
 * main loop, which the helper runs until the answer is in.
 */
#include "models/TabLoadFailure.h"
#include "support/ClosedPort.h"
#include "support/TestEnvironment.h"
#include "support/TestUrl.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

using namespace orvane;
using orvane::testing::closedPort;
using orvane::testing::url;
using Kind = TabLoadFailure::Kind;

namespace {

// Sends a GET through libsoup and returns the error it fails with.
std::optional<LoadError> failureOfRequest(const std::string& address, bool cancelFirst = false) {
    // The session, message and cancellable are references owned here, released on the early return
    // as well as at the end.
    SoupSession* session = soup_session_new();
    SoupMessage* message = soup_message_new("GET", address.c_str());
    // libsoup returns null for an address it cannot parse. That is reported as a test failure, and
    // the caller gets no error to look at.
    EXPECT_NE(message, nullptr) << address;
    if (!message) {
        g_object_unref(session);
        return std::nullopt;
    }
    GCancellable* cancellable = g_cancellable_new();
    // Cancelling before the send makes the outcome certain; a later cancel would race with the
    // connection attempt.
    if (cancelFirst)
        g_cancellable_cancel(cancellable);
    struct Outcome {
        bool done = false;
        std::optional<LoadError> error;
    } outcome;
    // The callback must convert to a C function pointer, so it cannot capture anything and gets
    // the outcome through the data argument.
    soup_session_send_async(
        session, message, G_PRIORITY_DEFAULT, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            GError* error = nullptr;
            // A stream means the server answered, whatever the HTTP status, and then no error is
            // returned to the caller. Only a failed exchange sets error.
            GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
            if (stream)
                g_object_unref(stream);
            if (error) {
                // The error is converted before it is freed, since the conversion reads from it.
                out->error = LoadError::fromGError(*error);
                g_error_free(error);
            }
            out->done = true;
        },
        &outcome);
    EXPECT_TRUE(orvane::testing::runMainLoopUntil([&] { return outcome.done; }, 30));
    g_object_unref(cancellable);
    g_object_unref(message);
    g_object_unref(session);
    return outcome.error;
}

} // namespace

TEST(TabLoadFailure, ClassifiesErrorDomains) {
    // The two expectations belong to the same error, so a row shows directly what losing the
    // network changes.
    struct Case {
        const char* domain;
        int code;
        std::optional<Kind> kind;           // nullopt: nothing to show
        std::optional<Kind> withoutNetwork; // while the network monitor says there is none
    };
    // Without a network, connection and name failures from the I/O and resolver domains turn into
    // offline, while generic ones stay generic. An unreachable network is offline even if the
    // monitor reports one. A code counts only together with its domain: the last two rows put
    // numbers into domains that are not specially handled and get generic.
    const Case cases[] = {
        {LoadError::ioDomain, G_IO_ERROR_CANCELLED, Kind::generic, Kind::generic},
        {LoadError::ioDomain, G_IO_ERROR_NETWORK_UNREACHABLE, Kind::offline, Kind::offline},
        {LoadError::ioDomain, G_IO_ERROR_CONNECTION_CLOSED, Kind::connectionFailure, Kind::offline},
        {LoadError::ioDomain, G_IO_ERROR_HOST_NOT_FOUND, Kind::dnsFailure, Kind::offline},
        {LoadError::ioDomain, G_IO_ERROR_CONNECTION_REFUSED, Kind::connectionFailure, Kind::offline},
        {LoadError::ioDomain, G_IO_ERROR_TIMED_OUT, Kind::connectionFailure, Kind::offline},
        {LoadError::ioDomain, G_IO_ERROR_HOST_UNREACHABLE, Kind::connectionFailure, Kind::offline},
        {LoadError::ioDomain, G_IO_ERROR_NOT_FOUND, Kind::generic, Kind::generic},
        {LoadError::resolverDomain, G_RESOLVER_ERROR_NOT_FOUND, Kind::dnsFailure, Kind::offline},
        {LoadError::resolverDomain, G_RESOLVER_ERROR_TEMPORARY_FAILURE, Kind::dnsFailure, Kind::offline},
        // A refused certificate came from a server that was reached.
        {LoadError::tlsDomain, G_TLS_ERROR_BAD_CERTIFICATE, Kind::connectionFailure, Kind::connectionFailure},
        {LoadError::tlsDomain, G_TLS_ERROR_HANDSHAKE, Kind::connectionFailure, Kind::connectionFailure},
        {LoadError::webKitNetworkDomain, LoadError::webKitNetworkCancelled, std::nullopt, std::nullopt},
        {LoadError::webKitNetworkDomain, 303, Kind::generic, Kind::generic}, // file does not exist
        {LoadError::webKitNetworkDomain, 399, Kind::generic, Kind::generic},
        {LoadError::webKitPolicyDomain, LoadError::webKitPolicyFrameLoadInterrupted, std::nullopt,
         std::nullopt},
        {LoadError::webKitPolicyDomain, 103, Kind::generic, Kind::generic}, // restricted port
        {"g-file-error-quark", G_IO_ERROR_CANCELLED, Kind::generic, Kind::generic},
        {"my-own-domain", 302, Kind::generic, Kind::generic},
    };
    for (bool networkIsAvailable : {true, false}) {
        for (const auto& c : cases) {
            // The whole table runs once with a network and once without, against the matching
            // column.
            auto expected = networkIsAvailable ? c.kind : c.withoutNetwork;
            auto failure = TabLoadFailure::make({c.domain, c.code, "described"}, url("https://example.com/"),
                                                networkIsAvailable);
            // Presence is compared first. When neither side has a value the row is done, and past
            // that point both can be dereferenced.
            ASSERT_EQ(failure.has_value(), expected.has_value()) << c.domain << " " << c.code;
            if (!failure)
                continue;
            EXPECT_EQ(failure->kind, *expected)
                << c.domain << " " << c.code << " network " << networkIsAvailable;
            EXPECT_EQ(failure->message, "described");
            EXPECT_EQ(failure->failedURL, url("https://example.com/"));
        }
    }
    // The address is optional: without one there is still a failure, and it simply carries no URL.
    auto withoutURL = TabLoadFailure::make({"my-own-domain", 1, "x"}, std::nullopt);
    ASSERT_TRUE(withoutURL);
    EXPECT_FALSE(withoutURL->failedURL);

    // A server on this machine needs no network: its refusal stays what it is.
    const LoadError refused{LoadError::ioDomain, G_IO_ERROR_CONNECTION_REFUSED, "refused"};
    // The network is given as missing in these three calls. Both spellings of the local host, with
    // a port, keep connectionFailure. With no address the error cannot be known to be local, so
    // the last call falls back to offline.
    EXPECT_EQ(TabLoadFailure::make(refused, url("http://127.0.0.1:8080/"), false)->kind,
              Kind::connectionFailure);
    EXPECT_EQ(TabLoadFailure::make(refused, url("http://localhost:3000/"), false)->kind,
              Kind::connectionFailure);
    EXPECT_EQ(TabLoadFailure::make(refused, std::nullopt, false)->kind, Kind::offline);
}

TEST(TabLoadFailure, TextsPerKind) {
    struct Case {
        Kind kind;
        const char* title;
        const char* guidance; // nullptr: the message
        const char* retry;
        const char* symbol;
    };
    // A null guidance means the error's own message is shown. Offline has a fixed text that wins
    // even though a message is given.
    const Case cases[] = {
        {Kind::offline, "You're Offline", "This page will load automatically when your connection returns.",
         "Try Again", "wifi.slash"},
        {Kind::dnsFailure, "Server Not Found", nullptr, "Try Again", "globe.badge.chevron.backward"},
        {Kind::connectionFailure, "Can't Open This Page", nullptr, "Try Again", "exclamationmark.triangle"},
        {Kind::processTerminated, "This Page Had a Problem",
         "Something went wrong showing this page. Your tab is still here.", "Reload Page",
         "arrow.clockwise.circle"},
        {Kind::generic, "Page Failed to Load", nullptr, "Try Again", "exclamationmark.triangle"},
    };
    for (const auto& c : cases) {
        // processTerminated gets an empty message, so its guidance must come from the kind alone.
        TabLoadFailure failure{c.kind, std::nullopt,
                               c.kind == Kind::processTerminated ? "" : "The host said no"};
        EXPECT_EQ(failure.title(), c.title);
        EXPECT_EQ(failure.guidance(), c.guidance ? c.guidance : "The host said no");
        EXPECT_EQ(failure.retryTitle(), c.retry);
        EXPECT_EQ(failure.symbolName(), c.symbol);
    }
}

// Each unequal case differs from the first failure in one field, so a field left out of the
// comparison makes exactly one of them fail. Two missing addresses count as equal.
TEST(TabLoadFailure, EqualityCoversEveryField) {
    TabLoadFailure failure{Kind::generic, url("https://a.example/"), "one"};
    EXPECT_EQ(failure, (TabLoadFailure{Kind::generic, url("https://a.example/"), "one"}));
    EXPECT_NE(failure, (TabLoadFailure{Kind::generic, url("https://a.example/"), "two"}));
    EXPECT_NE(failure, (TabLoadFailure{Kind::connectionFailure, url("https://a.example/"), "one"}));
    EXPECT_NE(failure, (TabLoadFailure{Kind::generic, std::nullopt, "one"}));
    EXPECT_EQ((TabLoadFailure{Kind::generic, std::nullopt, "one"}),
              (TabLoadFailure{Kind::generic, std::nullopt, "one"}));
}

// The table is checked against what the network stack really reports.
TEST(TabLoadFailure, RealNetworkErrors) {
    // The refusal depends on nothing listening on that local port, so no outside network is
    // involved.
    std::string closed = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    auto refused = failureOfRequest(closed);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->domain, LoadError::ioDomain);
    // The network argument is left to its default in this test, and the kinds expected are those
    // for an available network.
    auto failure = TabLoadFailure::make(*refused, url(closed.c_str()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, Kind::connectionFailure);
    // For a refused connection the guidance is the message, so libsoup's text reaches the user
    // unchanged.
    EXPECT_EQ(failure->guidance(), refused->localizedDescription);
    EXPECT_FALSE(failure->message.empty());

    // A malformed name fails in the resolver without asking any server.
    auto unresolved = failureOfRequest("http://no..such.invalid/");
    // Two dots in a row leave an empty label, which no valid host name has.
    ASSERT_TRUE(unresolved);
    EXPECT_EQ(unresolved->domain, LoadError::resolverDomain);
    EXPECT_EQ(TabLoadFailure::make(*unresolved, std::nullopt)->kind, Kind::dnsFailure);

    // The network stack's own cancellation is an aborted connection, not the
    // user stopping the load (the web view reports that as its own error).
    auto cancelled = failureOfRequest(closed, true);
    // The address is the one that was refused above, but the cancellation comes first and decides
    // the error.
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->domain, LoadError::ioDomain);
    EXPECT_EQ(cancelled->code, G_IO_ERROR_CANCELLED);
    // Generic still shows a failure page, whereas the web view's own cancellation in the table
    // above gives no failure at all.
    EXPECT_EQ(TabLoadFailure::make(*cancelled, url(closed.c_str()))->kind, Kind::generic);
}
