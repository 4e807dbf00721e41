/*
 * Runs a reply's work from an idle source and passes its events to the consumer until either side
 * stops. Both finish() and cancel() end in terminate(), which sets the flag that silences later
 * calls, drops the handlers and runs the producer's clean-up. Nothing here takes a lock, so
 * producer and consumer must both stay on the main loop.
 */
#include "services/assistant/replies/RemoteKivoStream.h"

#include <glib.h>

namespace orvane {

namespace {

struct PendingStart {
    std::shared_ptr<RemoteKivoStream::Continuation> continuation;
    RemoteKivoStream::Work work;
};

} // namespace

void RemoteKivoStream::Continuation::yield(RemoteKivoEvent event) {
    if (terminated_ || !handlers_.event)
        return;
    // The handler may cancel the stream, which drops the handlers.
    auto keep = shared_from_this();
    auto handler = handlers_.event;
    handler(event);
}

void RemoteKivoStream::Continuation::finish(std::optional<KivoReplyError> error) {
    if (terminated_)
        return;
    auto keep = shared_from_this();
    // Taken out first because terminate() clears the handlers. The handler runs last, so it
    // already finds the stream inactive.
    auto finished = std::move(handlers_.finished);
    terminate();
    if (finished)
        finished(error);
}

void RemoteKivoStream::Continuation::onTermination(std::function<void()> handler) {
    if (terminated_) {
        if (handler)
            handler();
        return;
    }
    termination_ = std::move(handler);
}

void RemoteKivoStream::Continuation::terminate() {
    terminated_ = true;
    handlers_ = {};
    // Non-zero only while the work is still queued. Removing the source also deletes its
    // PendingStart, so the work never runs.
    if (startSource_) {
        g_source_remove(startSource_);
        startSource_ = 0;
    }
    if (auto termination = std::move(termination_))
        termination();
}

RemoteKivoStream RemoteKivoStream::start(Handlers handlers, Work work) {
    auto continuation = std::make_shared<Continuation>();
    continuation->handlers_ = std::move(handlers);
    auto* pending = new PendingStart{continuation, std::move(work)};
    continuation->startSource_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            auto* pending = static_cast<PendingStart*>(data);
            // Cleared before the work runs, or a later terminate() would remove a source id that
            // is no longer this stream's.
            pending->continuation->startSource_ = 0;
            pending->work(pending->continuation);
            return G_SOURCE_REMOVE;
        },
        pending, +[](gpointer data) { delete static_cast<PendingStart*>(data); });
    return RemoteKivoStream(std::move(continuation));
}

RemoteKivoStream& RemoteKivoStream::operator=(RemoteKivoStream&& other) noexcept {
    if (this != &other) {
        cancel();
        continuation_ = std::move(other.continuation_);
    }
    return *this;
}

RemoteKivoStream::~RemoteKivoStream() {
    cancel();
}

void RemoteKivoStream::cancel() {
    // Emptied first, so a cancel() made from within the clean-up finds nothing left to do.
    if (auto continuation = std::move(continuation_); continuation && !continuation->terminated_)
        continuation->terminate();
}

} // namespace orvane
