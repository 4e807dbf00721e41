#pragma once

#include "HttpReply.h"

#include "platform/GObjectRef.h"
#include "platform/ScopedSignalHandler.h"

#include <libsoup/soup.h>

#include <string>

namespace orvane::cloud {

// A request the server paused while its answer is made elsewhere (a storage
// worker, the provider). The client may go away meanwhile: then the answer
// is dropped and the cancellable is cancelled, so work for it can stop.
class PausedMessage {
public:
    explicit PausedMessage(SoupServerMessage* message);
    PausedMessage(const PausedMessage&) = delete;
    PausedMessage& operator=(const PausedMessage&) = delete;

    SoupServerMessage* message() const { return message_.get(); }
    bool ended() const { return ended_; }
    // True once beginStream() sent the status: the answer goes on as events.
    bool streaming() const { return streaming_; }
    // Cancelled when the client goes away; made on first use.
    GCancellable* cancellable();

    // Sends a whole answer (or, for a stream reply, all its events at once).
    void answer(const HttpReply& reply);
    // Lets the server go on reading the request (paused before its body).
    void resume();

    // An event stream sent as it is made: the status and headers, then each
    // payload as its own "data: " line, then the closing "[DONE]".
    void beginStream();
    void sendEvent(const std::string& payload);
    void endStream();

    // Writes a reply into a message that is not paused (or about to be unpaused).
    static void setReply(SoupServerMessage* message, const HttpReply& reply);

private:
    static void onEnd(SoupServerMessage*, gpointer data);

    GObjectRef<SoupServerMessage> message_;
    GObjectRef<GCancellable> cancellable_;
    bool ended_ = false;
    bool streaming_ = false;
    ScopedSignalHandler finishedHandler_;
    ScopedSignalHandler disconnectedHandler_;
};

} // namespace orvane::cloud
