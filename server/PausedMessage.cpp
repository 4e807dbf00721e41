/*
 * Holds a libsoup server message while its answer is made, then fills in the response and unpauses
 * it. An answer goes out either whole through answer() or piece by piece through beginStream(),
 * sendEvent() and endStream(), in that order. Both signal handlers set ended_, after which these
 * methods leave the message alone and the cancellable is cancelled.
 */
#include "PausedMessage.h"

namespace orvane::cloud {

// The handlers get this object's address as their data, so it must stay where it is while they are
// connected; copying is deleted for the same reason.
PausedMessage::PausedMessage(SoupServerMessage* message)
    : message_(refGObject(message)),
      finishedHandler_(message,
                       g_signal_connect(message, "finished", G_CALLBACK(&PausedMessage::onEnd), this)),
      disconnectedHandler_(
          message, g_signal_connect(message, "disconnected", G_CALLBACK(&PausedMessage::onEnd), this)) {}

GCancellable* PausedMessage::cancellable() {
    if (!cancellable_) {
        // Work that asks only after the end gets a cancellable that is already cancelled, and so
        // stops at once.
        cancellable_ = adoptGObject(g_cancellable_new());
        if (ended_)
            g_cancellable_cancel(cancellable_.get());
    }
    return cancellable_.get();
}

// Runs for "finished" too, so the cancellable is also cancelled after a reply that went out in
// full. A second call changes nothing.
void PausedMessage::onEnd(SoupServerMessage*, gpointer data) {
    auto* self = static_cast<PausedMessage*>(data);
    self->ended_ = true;
    if (self->cancellable_)
        g_cancellable_cancel(self->cancellable_.get());
}

void PausedMessage::resume() {
    if (!ended_)
        soup_server_message_unpause(message_.get());
}

void PausedMessage::setReply(SoupServerMessage* message, const HttpReply& reply) {
    soup_server_message_set_status(message, reply.status, HttpReply::phraseLibsoupLacks(reply.status));
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : reply.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    if (!reply.isStream) {
        soup_server_message_set_response(message, reply.contentType.c_str(), SOUP_MEMORY_COPY,
                                         reply.body.data(), reply.body.size());
        return;
    }
    soup_message_headers_set_content_type(headers, reply.contentType.c_str(), nullptr);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    for (const auto& event : reply.events) {
        // The blank line ends the event. The text is a local, hence the copying append.
        std::string line = "data: " + event + "\n\n";
        soup_message_body_append(body, SOUP_MEMORY_COPY, line.data(), line.size());
    }
    soup_message_body_append(body, SOUP_MEMORY_STATIC, "data: [DONE]\n\n", 14);
    soup_message_body_complete(body);
}

void PausedMessage::answer(const HttpReply& reply) {
    // Once a stream has begun its status is out, and a whole answer can no longer replace it.
    if (ended_ || streaming_)
        return;
    setReply(message_.get(), reply);
    soup_server_message_unpause(message_.get());
}

void PausedMessage::beginStream() {
    if (ended_ || streaming_)
        return;
    streaming_ = true;
    HttpReply reply = HttpReply::stream({});
    soup_server_message_set_status(message_.get(), reply.status, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message_.get());
    for (const auto& [name, value] : reply.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    soup_message_headers_set_content_type(headers, reply.contentType.c_str(), nullptr);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_server_message_unpause(message_.get());
}

void PausedMessage::sendEvent(const std::string& payload) {
    if (ended_)
        return;
    std::string line = "data: " + payload + "\n\n";
    soup_message_body_append(soup_server_message_get_response_body(message_.get()), SOUP_MEMORY_COPY,
                             line.data(), line.size());
    // libsoup pauses a chunked message that runs out of chunks, so each append has to wake it
    // again.
    soup_server_message_unpause(message_.get());
}

void PausedMessage::endStream() {
    if (ended_)
        return;
    SoupMessageBody* body = soup_server_message_get_response_body(message_.get());
    soup_message_body_append(body, SOUP_MEMORY_STATIC, "data: [DONE]\n\n", 14);
    // Marks the body as finished; without it libsoup would wait for further chunks.
    soup_message_body_complete(body);
    soup_server_message_unpause(message_.get());
}

} // namespace orvane::cloud
