#pragma once

#include "services/assistant/replies/KivoReplyError.h"
#include "services/assistant/replies/RemoteKivoEvent.h"

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// The consumer's end of one reply. Its events and its end reach the
// handlers on the main loop as they arrive, never from inside the call that
// made the stream; nothing waits for the consumer. Cancelling it, or letting
// it go, stops the reply's work (the pending read or timer) and no handler
// runs afterwards.
class RemoteKivoStream {
public:
    struct Handlers {
        std::function<void(const RemoteKivoEvent&)> event;
        // Once, after the last event: none for a normal end.
        std::function<void(const std::optional<KivoReplyError>&)> finished;
    };

    // The producer's end: what a connection's work yields into.
    class Continuation : public std::enable_shared_from_this<Continuation> {
    public:
        // Ignored once the stream has ended or been cancelled.
        void yield(RemoteKivoEvent event);
        // Ends the stream: normally, or with the error.
        void finish(std::optional<KivoReplyError> error = std::nullopt);
        // Whether the stream has ended or its consumer has stopped listening.
        bool isTerminated() const { return terminated_; }
        // Runs once when the stream ends either way; the work keeps what it
        // needs alive in it, and stops there when the consumer cancels.
        void onTermination(std::function<void()> handler);

    private:
        friend class RemoteKivoStream;
        void terminate();

        Handlers handlers_;
        std::function<void()> termination_;
        bool terminated_ = false;
        unsigned startSource_ = 0;
    };
    using Work = std::function<void(const std::shared_ptr<Continuation>&)>;

    // Runs the work on the main loop's next turn.
    static RemoteKivoStream start(Handlers handlers, Work work);

    RemoteKivoStream() = default;
    RemoteKivoStream(RemoteKivoStream&&) noexcept = default;
    RemoteKivoStream& operator=(RemoteKivoStream&& other) noexcept;
    ~RemoteKivoStream();

    // The consumer stops listening.
    void cancel();
    // False once the stream has ended or been cancelled.
    bool isActive() const { return continuation_ && !continuation_->isTerminated(); }

private:
    explicit RemoteKivoStream(std::shared_ptr<Continuation> continuation)
        : continuation_(std::move(continuation)) {}

    std::shared_ptr<Continuation> continuation_;
};

} // namespace orvane
