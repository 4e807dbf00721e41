#pragma once

#include "HttpReply.h"

#include <libsoup/soup.h>

#include <string>

namespace orvane::cloud {

// A request the server paused while its answer is made elsewhere (a storage
// worker, the provider). The client may go away meanwhile: then the answer
// is dropped and the cancellable is cancelled, so work for it can stop.
class PausedMessage {
public:
    explicit PausedMessage(SoupServerMessage* message);
    ~PausedMessage();
    PausedMessage(const PausedMessage&) = delete;
    PausedMessage& operator=(const PausedMessage&) = delete;

    bool ended() const { return ended_; }
    // True once beginStream() sent the status: the answer goes on as events.
    bool streaming() const { return streaming_; }
    // Cancelled when the client goes away; made on first use.
    GCancellable* cancellable();

    // Sends a whole answer (or, for a stream reply, all its events at once).
    void answer(const HttpReply& reply);

    // An event stream sent as it is made: the status and headers, then each
    // payload as its own "data: " line, then the closing "[DONE]".
    void beginStream();
    void sendEvent(const std::string& payload);
    void endStream();

    // Writes a reply into a message that is not paused (or about to be unpaused).
    static void setReply(SoupServerMessage* message, const HttpReply& reply);

private:
    static void onEnd(SoupServerMessage*, gpointer data);

    SoupServerMessage* message_;
    GCancellable* cancellable_ = nullptr;
    bool ended_ = false;
    bool streaming_ = false;
    gulong finishedHandler_ = 0;
    gulong disconnectedHandler_ = 0;
};

} // namespace orvane::cloud
