#pragma once

#include "ProviderSettings.h"

#include "platform/GObjectRef.h"

#include <libsoup/soup.h>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <functional>
#include <optional>
#include <string>

namespace orvane::cloud {

// Calls to the provider on the main loop, with the key from the service's
// settings; the key is sent only in the Authorization header and never logged.
class ProviderConnection {
public:
    explicit ProviderConnection(ProviderSettings settings);
    ~ProviderConnection();
    ProviderConnection(const ProviderConnection&) = delete;
    ProviderConnection& operator=(const ProviderConnection&) = delete;

    // Posts a streamed request to "responses": started() once the provider
    // answered (its status; the stream follows only for 200 to 299), then
    // event() for each event's JSON as it arrives, then ended() once: true
    // when the stream ended as it should, false when it broke off. A failure
    // to connect arrives as started(0). Cancelling stops every call.
    struct StreamHandlers {
        std::function<void(int status)> started;
        std::function<bool(const nlohmann::json& event)> event; // false: stop reading
        std::function<void(bool complete)> ended;
    };
    void stream(const nlohmann::json& body, GCancellable* cancellable, StreamHandlers handlers);

    // Posts a request to "responses" and hands back the answer's JSON, or the
    // status it was refused with (0: no answer at all).
    void request(const nlohmann::json& body, GCancellable* cancellable,
                 std::function<void(tl::expected<nlohmann::json, int>)> done);

private:
    struct Stream;
    struct Request;
    GObjectRef<SoupMessage> newMessage(const nlohmann::json& body, bool streamed);

    ProviderSettings settings_;
    GObjectRef<SoupSession> session_;
};

} // namespace orvane::cloud
