#pragma once

#include "services/assistant/replies/EventStreamLines.h"
#include "services/assistant/replies/KivoReplyError.h"
#include "services/assistant/replies/KivoRequest.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _SoupSession SoupSession;

namespace orvane {

// One request whose answer is an event stream, on the main loop: sent and
// read without blocking, its body handed over line by line as the bytes
// arrive. A long run of lines is handled in slices of half a millisecond,
// each a main-loop turn of idle priority, so input and drawing go first.
// A status of 200 to 299 is accepted; for any other the whole body is read
// and its message reported, except that a hosted request refused with 401
// reports an expired session (and posts that the session was refused)
// without reading it. An accepted body that stops before the stream said
// it ended (its connection closed or broken, a length not reached) ends the
// request as cut off: G_IO_ERROR_PARTIAL_INPUT.
class EventStreamRequest : public std::enable_shared_from_this<EventStreamRequest> {
public:
    enum class Credentials { hostedSession, providerKey };
    struct Handlers {
        // One line of the body; an error stops the reading and ends the request.
        std::function<std::optional<KivoReplyError>(std::string_view line)> line;
        // Whether the lines so far told the stream's end.
        std::function<bool()> ended;
        // Once, last: none when the body ended normally.
        std::function<void(std::optional<KivoReplyError>)> finished;
    };

    // Sends the request through the session. Handlers run on the main loop,
    // never from inside this call.
    static std::shared_ptr<EventStreamRequest> send(SoupSession* session, const KivoRequest& request,
                                                    Credentials credentials, Handlers handlers);
    ~EventStreamRequest();

    // Stops the request; no handler runs afterwards.
    void cancel();

    // The message of a refusal's body, or unexplainedRefusal().
    static std::string refusalMessage(std::string_view body);
    // What refusalMessage gives for a body that names no reason.
    static std::string unexplainedRefusal();

private:
    struct Private;
    explicit EventStreamRequest(Credentials credentials, Handlers handlers);
    static void sent(void* source, void* result, void* data);
    static void bodyRead(void* source, void* result, void* data);
    void readBody();
    // The next piece of an accepted body (empty at its end), or of a refusal's.
    void takeLines(std::string_view piece);
    void takeRefusal(std::string_view piece);
    void drainLines();
    // Runs the step on a later turn of the main loop at that priority.
    void later(int priority, void (EventStreamRequest::*step)());
    void reportInvalidAddress();
    void end(std::optional<KivoReplyError> error);
    // The accepted body stopped early; the reason goes to the log.
    void cutOff(const std::string& reason);
    // Unless the request was cancelled: the failure of a GLib call.
    void fail(void* error);

    std::unique_ptr<Private> d_;
};

} // namespace orvane
