/*
 * Sends one POST through libsoup and passes the lines of an accepted answer to the line handler,
 * then reports the end through the finished handler. After send(), sent() looks at the status, and
 * reads alternate between readBody() and bodyRead() until an empty piece comes. A 2xx body is
 * split into lines; a refused one is gathered for its message. The ended flag is shared by these
 * steps: end() and cancel() set it, and callbacks that arrive later stop there.
 */
#include "services/assistant/replies/EventStreamRequest.h"

#include "platform/GObjectRef.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "services/cloud/CloudAPI.h"
#include "services/cloud/CloudErrorResponse.h"
#include "services/cloud/CloudServiceAddress.h"

#include <libsoup/soup.h>

namespace orvane {

namespace {

constexpr gsize chunkSize = 64 * 1024;
// How long drainLines() may handle lines before it lets the loop run other work.
constexpr gint64 sliceMicroseconds = 500;

// A pending GLib call holds the request alive until it returns.
using Holder = std::shared_ptr<EventStreamRequest>;

// Takes back the heap-allocated reference given to a GLib call. The callback's local copy then
// keeps the request alive until it returns, whichever way it leaves.
Holder takeHolder(void* data) {
    std::unique_ptr<Holder> holder(static_cast<Holder*>(data));
    return std::move(*holder);
}

} // namespace

struct EventStreamRequest::Private {
    Credentials credentials;
    Handlers handlers;
    GObjectRef<SoupMessage> message;
    GObjectRef<GCancellable> cancellable = adoptGObject(g_cancellable_new());
    GObjectRef<GInputStream> body;
    EventStreamLines lines;
    // Where the request went, for the user's sentence when it cannot get there.
    std::string service;
    // The body of an answer outside 2xx, gathered whole before its message is looked for.
    std::string refusal;
    guint status = 0;
    // Bytes received so far, compared with the Content-Length when the body ends.
    goffset bodyBytes = 0;
    // The idle source of a step still to run, or 0 when there is none; cancel() needs it to remove
    // that step.
    guint laterSource = 0;
    bool ended = false;
};

EventStreamRequest::EventStreamRequest(Credentials credentials, Handlers handlers)
    : d_(std::make_unique<Private>()) {
    d_->credentials = credentials;
    d_->handlers = std::move(handlers);
}

// A pending step holds the request, so none is left when it goes.
EventStreamRequest::~EventStreamRequest() = default;

std::shared_ptr<EventStreamRequest> EventStreamRequest::send(SoupSession* session, const KivoRequest& request,
                                                             Credentials credentials, Handlers handlers) {
    std::shared_ptr<EventStreamRequest> self(new EventStreamRequest(credentials, std::move(handlers)));
    if (auto url = Url::parse(request.url))
        self->d_->service = CloudServiceAddress::displayName(*url);
    self->d_->message = adoptGObject(soup_message_new("POST", request.url.c_str()));
    if (!self->d_->message) {
        // Reported from the loop, like every other end.
        self->later(G_PRIORITY_DEFAULT, &EventStreamRequest::reportInvalidAddress);
        return self;
    }
    // The body's bytes as sent, so that a body shorter than its length shows.
    soup_message_disable_feature(self->d_->message.get(), SOUP_TYPE_CONTENT_DECODER);
    SoupMessageHeaders* headers = soup_message_get_request_headers(self->d_->message.get());
    for (const auto& [name, value] : request.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    GBytes* bytes = g_bytes_new(request.body.data(), request.body.size());
    soup_message_set_request_body_from_bytes(self->d_->message.get(), request.header("Content-Type").c_str(),
                                             bytes);
    // The message holds its own reference to the bytes, so this one is given up.
    g_bytes_unref(bytes);
    // The new Holder belongs to the pending call until sent() takes it back.
    soup_session_send_async(session, self->d_->message.get(), G_PRIORITY_DEFAULT, self->d_->cancellable.get(),
                            reinterpret_cast<GAsyncReadyCallback>(&EventStreamRequest::sent),
                            new Holder(self));
    return self;
}

void EventStreamRequest::cancel() {
    if (d_->ended)
        return;
    // Removing a pending slice may drop the last other reference.
    auto keep = shared_from_this();
    d_->ended = true;
    // Dropping the handlers releases what they captured and means a cancelled request never calls
    // finished.
    d_->handlers = {};
    if (d_->laterSource) {
        g_source_remove(d_->laterSource);
        d_->laterSource = 0;
    }
    // A pending send or read still calls back, usually with a cancelled error, and finds the ended
    // flag set.
    g_cancellable_cancel(d_->cancellable.get());
}

std::string EventStreamRequest::refusalMessage(std::string_view body) {
    return CloudErrorResponse::resolvedMessage(body).value_or(unexplainedRefusal());
}

std::string EventStreamRequest::unexplainedRefusal() {
    return tr("Kivo is temporarily unavailable.");
}

void EventStreamRequest::later(int priority, void (EventStreamRequest::*step)()) {
    struct Pending {
        Holder self;
        void (EventStreamRequest::*step)();
    };
    d_->laterSource = g_idle_add_full(
        priority,
        +[](gpointer data) -> gboolean {
            auto* pending = static_cast<Pending*>(data);
            // Cleared before the step runs: the source is already being dispatched, and the step
            // may schedule a new one whose id must not be overwritten.
            pending->self->d_->laterSource = 0;
            (pending->self.get()->*pending->step)();
            return G_SOURCE_REMOVE;
        },
        new Pending{shared_from_this(), step}, +[](gpointer data) { delete static_cast<Pending*>(data); });
}

void EventStreamRequest::reportInvalidAddress() {
    end(KivoReplyError::Transport{
        G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, tr("The assistant's address is not valid."), {}});
}

void EventStreamRequest::end(std::optional<KivoReplyError> error) {
    if (d_->ended)
        return;
    // The finished handler may drop the last outside reference, so one is held until this function
    // returns.
    auto keep = shared_from_this();
    d_->ended = true;
    // Moved out before the handlers are cleared and called last, so a handler that calls cancel()
    // finds the request already ended.
    auto finished = std::move(d_->handlers.finished);
    d_->handlers = {};
    // Whatever is still on the wire is not wanted.
    g_cancellable_cancel(d_->cancellable.get());
    if (finished)
        finished(std::move(error));
}

void EventStreamRequest::cutOff(const std::string& reason) {
    Log::write(Log::Level::warning, "Kivo", "The reply's stream stopped before its end: " + reason);
    end(KivoReplyError::Transport{G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT,
                                  tr("The connection closed before the reply was complete."), d_->service});
}

void EventStreamRequest::fail(void* failure) {
    auto transport = KivoReplyError::Transport::taking(static_cast<GError*>(failure));
    transport.service = d_->service;
    if (d_->ended)
        return;
    // Broken while an accepted reply was arriving: what came stays, and the
    // reply says it was cut off.
    const bool cancelled = transport.domain == G_IO_ERROR && transport.code == G_IO_ERROR_CANCELLED;
    // A body is stored once the headers have arrived, so a failure to connect skips this and is
    // reported as the transport error it is. A broken refusal does too, since its status is
    // outside 2xx.
    if (!cancelled && d_->body && d_->status >= 200 && d_->status <= 299)
        return cutOff(transport.message);
    end(std::move(transport));
}

void EventStreamRequest::sent(void* source, void* result, void* data) {
    Holder self = takeHolder(data);
    GError* error = nullptr;
    GInputStream* body =
        soup_session_send_finish(SOUP_SESSION(source), static_cast<GAsyncResult*>(result), &error);
    if (!body)
        return self->fail(error);
    self->d_->body = adoptGObject(body);
    // The request may have been cancelled while this answer was on its way.
    if (self->d_->ended)
        return;
    guint status = soup_message_get_status(self->d_->message.get());
    self->d_->status = status;
    if (status < 100)
        return self->end(RemoteKivoError::invalidResponse());
    if (status >= 200 && status <= 299)
        return self->readBody();
    // A 401 means an expired session only when the hosted session's credentials were used; with
    // others it is read below like any other refusal.
    if (status == SOUP_STATUS_UNAUTHORIZED && self->d_->credentials == Credentials::hostedSession) {
        NotificationCenter::defaultCenter().post(CloudAPI::cloudSessionUnauthorized);
        return self->end(RemoteKivoError::sessionExpired());
    }
    // Other statuses are refusals too, but their body is read first because it may explain them.
    self->readBody();
}

void EventStreamRequest::readBody() {
    g_input_stream_read_bytes_async(d_->body.get(), chunkSize, G_PRIORITY_DEFAULT, d_->cancellable.get(),
                                    reinterpret_cast<GAsyncReadyCallback>(&EventStreamRequest::bodyRead),
                                    new Holder(shared_from_this()));
}

void EventStreamRequest::bodyRead(void* source, void* result, void* data) {
    Holder self = takeHolder(data);
    GError* error = nullptr;
    GLibPtr<GBytes, g_bytes_unref> bytes(
        g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), static_cast<GAsyncResult*>(result), &error));
    if (!bytes)
        return self->fail(error);
    // A read that completed despite a cancel is dropped here, before it can reach the cleared
    // handlers.
    if (self->d_->ended)
        return;
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    std::string_view piece(text ? text : "", size);
    self->d_->bodyBytes += static_cast<goffset>(size);
    if (self->d_->status >= 200 && self->d_->status <= 299)
        self->takeLines(piece);
    else
        self->takeRefusal(piece);
}

void EventStreamRequest::takeLines(std::string_view piece) {
    // An empty piece marks the end of the body, so the checks below run once, after the last line
    // that had an ending was handled.
    if (!piece.empty()) {
        d_->lines.append(piece);
        return drainLines();
    }
    // libsoup ends a body cut short of its length, or a chunked one without
    // its last chunk, as if it were whole.
    SoupMessageHeaders* headers = soup_message_get_response_headers(d_->message.get());
    // With a stated length of 100 and 60 bytes received, the reply is reported as cut off. A
    // chunked body has no length to compare and relies on the stream's own end below.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        d_->bodyBytes < soup_message_headers_get_content_length(headers))
        return cutOff("the body is shorter than its length");
    // The last line may lack a line ending and may itself carry the stream's end, so it is handled
    // before that is checked.
    if (auto last = d_->lines.finish())
        if (auto failure = d_->handlers.line(*last))
            return end(std::move(*failure));
    if (d_->handlers.ended && !d_->handlers.ended())
        return cutOff("the body ended without the stream's end");
    end(std::nullopt);
}

void EventStreamRequest::takeRefusal(std::string_view piece) {
    if (!piece.empty()) {
        d_->refusal.append(piece);
        return readBody();
    }
    // The body is complete here, and the status goes along with the message; a body without a
    // usable message gets the general sentence.
    end(RemoteKivoError::server(refusalMessage(d_->refusal), static_cast<int>(d_->status)));
}

// Handles the lines buffered so far and asks for more bytes when none is whole. No read is pending
// meanwhile, so the buffer that the lines point into does not change under the handler.
void EventStreamRequest::drainLines() {
    gint64 deadline = g_get_monotonic_time() + sliceMicroseconds;
    while (!d_->ended) {
        auto line = d_->lines.next();
        if (!line)
            return readBody();
        // The handler may cancel the request, which drops the handlers.
        auto handler = d_->handlers.line;
        if (auto failure = handler(*line))
            return end(std::move(*failure));
        // Checked after a line is handled, so even a slow handler advances by one line per slice.
        // The rest continues from an idle step at lower priority, which lets other loop work go
        // first.
        if (g_get_monotonic_time() >= deadline && !d_->ended) {
            later(G_PRIORITY_DEFAULT_IDLE, &EventStreamRequest::drainLines);
            return;
        }
    }
}

} // namespace orvane
