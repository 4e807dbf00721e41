/*
 * Posts JSON to the provider over one shared libsoup session, either as a stream of events or as a
 * single answer. Both kinds of call build their message the same way, then hand a heap-allocated
 * state object to libsoup, and the completion callback takes it back. A streamed call goes from
 * sent() into a loop of readLine() and lineRead() that has one read outstanding at a time. A plain
 * call goes straight to finished(). Results reach the caller through its handlers, with status 0
 * standing for no answer.
 */
#include "ProviderConnection.h"

#include "platform/GLibError.h"
#include "platform/GObjectRef.h"

#include <libsoup/soup.h>

#include <sys/resource.h>

#include <algorithm>
#include <memory>

namespace orvane::cloud {

namespace {

// Bounds each wait on the socket, not the whole call: a streamed answer may run longer than this
// as long as data keeps arriving.
constexpr guint timeLimitSeconds = 60;

// libsoup keeps two connections to a host by default, and a streamed answer
// holds its connection for as long as the provider writes: every other
// user's call would wait behind two answers. Calls go out together up to
// half the descriptors the service may open, the rest kept for its clients.
int providerConnections() {
    rlimit limit{};
    // Without a usable limit there is nothing to halve, so the upper bound serves.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 4096;
    // With 1024 descriptors this gives 512; with 3, half is 1 and is raised to 2; with 1048576 it
    // is cut to 4096. Clamping before the cast keeps a huge rlim_t from overflowing int.
    return static_cast<int>(std::clamp<rlim_t>(limit.rlim_cur / 2, 2, 4096));
}

} // namespace

// A call under way; it owns itself through the asynchronous calls it makes
// (released into each one's data, taken back in its callback).
struct ProviderConnection::Stream {
    // Held because sent() reads the status from it after the request has gone out.
    GObjectRef<SoupMessage> message;
    GObjectRef<GCancellable> cancellable;
    // Empty until sent() sees a status of 200 to 299.
    GObjectRef<GDataInputStream> lines;
    StreamHandlers handlers;

    static void sent(GObject* source, GAsyncResult* result, gpointer data) {
        // Ownership is back here, so each early return below frees the stream and its references.
        std::unique_ptr<Stream> stream(static_cast<Stream*>(data));
        auto body = adoptGObject(soup_session_send_finish(SOUP_SESSION(source), result, nullptr));
        if (!body) {
            stream->handlers.started(0);
            return;
        }
        int status = static_cast<int>(soup_message_get_status(stream->message.get()));
        stream->handlers.started(status);
        // For a refusal started() is the last handler called: ended() does not follow, and the
        // body is dropped unread.
        if (status < 200 || status > 299)
            return;
        stream->lines = adoptGObject(g_data_input_stream_new(body.get()));
        // Server-sent events may end their lines with LF, CR or CRLF.
        g_data_input_stream_set_newline_type(stream->lines.get(), G_DATA_STREAM_NEWLINE_TYPE_ANY);
        readLine(std::move(stream));
    }

    static void readLine(std::unique_ptr<Stream> stream) {
        // Released before the call because the arguments read through the pointer too, and C++
        // leaves the order in which arguments are evaluated open.
        Stream* reading = stream.release();
        g_data_input_stream_read_line_async(reading->lines.get(), G_PRIORITY_DEFAULT,
                                            reading->cancellable.get(), &Stream::lineRead, reading);
    }

    // Handles one line, then either reports ended() and lets the stream be freed, or passes
    // ownership on to the next read. No path does both, so ended() comes once.
    static void lineRead(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Stream> stream(static_cast<Stream*>(data));
        GLibError error;
        gsize length = 0;
        GLibString line(
            g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, &length, error.out()));
        if (!line) {
            // The end of the body, or a connection that broke off.
            if (!error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED))
                error.log(Log::Level::warning, "Provider", "read the provider's answer");
            // With no line and no error the body simply ended, which counts as complete even
            // without a "[DONE]" line.
            stream->handlers.ended(!error);
            return;
        }
        std::string text(line.get(), length);
        // Server-sent events: only data lines carry a payload.
        if (text.rfind("data:", 0) == 0) {
            // The space after the colon is optional: "data: {}" is cut at 6 and "data:{}" at 5,
            // both leaving "{}". The size test comes first so that a bare "data:" gives an empty
            // payload.
            std::string payload = text.substr(text.size() > 5 && text[5] == ' ' ? 6 : 5);
            // This end mark is not valid JSON, so it has to be recognised before parsing.
            if (payload == "[DONE]") {
                stream->handlers.ended(true);
                return;
            }
            // Parses without exceptions; a payload that is not JSON is skipped and reading goes
            // on.
            auto event = nlohmann::json::parse(payload, nullptr, false);
            // A handler that returns false has what it wanted, so the stream is reported as
            // complete.
            if (!event.is_discarded() && !stream->handlers.event(event)) {
                stream->handlers.ended(true);
                return;
            }
        }
        readLine(std::move(stream));
    }
};

// The state of one unstreamed call, alive from request() until finished() has called done once.
struct ProviderConnection::Request {
    GObjectRef<SoupMessage> message;
    std::function<void(tl::expected<nlohmann::json, int>)> done;

    static void finished(GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        GLibPtr<GBytes, g_bytes_unref> bytes(
            soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr));
        if (!bytes) {
            request->done(tl::unexpected(0));
            return;
        }
        int status = static_cast<int>(soup_message_get_status(request->message.get()));
        gsize size = 0;
        const auto* text = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        auto json = nlohmann::json::parse(text, text + size, nullptr, false);
        // A 200 whose body is not JSON also fails, as unexpected(200), so the error value is not
        // always a failing status.
        if (status < 200 || status > 299 || json.is_discarded()) {
            request->done(tl::unexpected(status));
            return;
        }
        request->done(std::move(json));
    }
};

// The options pass through C varargs: each value's type must match its property, and nullptr
// closes the list. Both connection limits are set alike since the calls all go to one base URL,
// where the lower one would govern.
ProviderConnection::ProviderConnection(ProviderSettings settings)
    : settings_(std::move(settings)),
      session_(adoptGObject(soup_session_new_with_options(
          "timeout", timeLimitSeconds, "user-agent", "orvane-cloud", "max-conns", providerConnections(),
          "max-conns-per-host", providerConnections(), nullptr))) {}

ProviderConnection::~ProviderConnection() = default;

// Returns an empty reference when the URL cannot be parsed; both callers test for that before
// sending.
GObjectRef<SoupMessage> ProviderConnection::newMessage(const nlohmann::json& body, bool streamed) {
    auto message = adoptGObject(soup_message_new("POST", (settings_.baseURL + "/responses").c_str()));
    if (!message)
        return message;
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    soup_message_headers_replace(headers, "Authorization", ("Bearer " + settings_.key).c_str());
    soup_message_headers_replace(headers, "Accept", streamed ? "text/event-stream" : "application/json");
    // Invalid UTF-8 in a string is replaced; dump() would otherwise throw on it.
    std::string encoded = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // g_bytes_new copies the text, so the message does not depend on the local string.
    GLibPtr<GBytes, g_bytes_unref> bytes(g_bytes_new(encoded.data(), encoded.size()));
    soup_message_set_request_body_from_bytes(message.get(), "application/json", bytes.get());
    return message;
}

void ProviderConnection::stream(const nlohmann::json& body, GCancellable* cancellable,
                                StreamHandlers handlers) {
    auto message = newMessage(body, true);
    if (!message) {
        // Runs before stream() returns, so the caller must be ready for its handlers by then.
        handlers.started(0);
        return;
    }
    auto stream = std::make_unique<Stream>(Stream{message, refGObject(cancellable), {}, std::move(handlers)});
    // The other arguments come from locals and not through the stream, so it can be released
    // within the same argument list.
    soup_session_send_async(session_.get(), message.get(), G_PRIORITY_DEFAULT, cancellable, &Stream::sent,
                            stream.release());
}

void ProviderConnection::request(const nlohmann::json& body, GCancellable* cancellable,
                                 std::function<void(tl::expected<nlohmann::json, int>)> done) {
    auto message = newMessage(body, false);
    if (!message) {
        // As in stream(), this callback runs before request() returns.
        done(tl::unexpected(0));
        return;
    }
    auto request = std::make_unique<Request>(Request{message, std::move(done)});
    soup_session_send_and_read_async(session_.get(), message.get(), G_PRIORITY_DEFAULT, cancellable,
                                     &Request::finished, request.release());
}

} // namespace orvane::cloud
