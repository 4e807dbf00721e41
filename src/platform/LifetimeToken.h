#pragma once

#include <memory>

namespace orvane {

// Lets callbacks that may outlive their owner (async replies, idle sources,
// worker results) ask whether the owner is still there. The owner keeps the
// token as a member; callbacks keep an Observer. A copied owner is a different
// owner, so it gets a token of its own.
class LifetimeToken {
public:
    class Observer {
    public:
        Observer() = default;
        bool isAlive() const { return !alive_.expired(); }

    private:
        friend class LifetimeToken;
        explicit Observer(std::weak_ptr<void> alive) : alive_(std::move(alive)) {}
        std::weak_ptr<void> alive_;
    };

    LifetimeToken() = default;
    LifetimeToken(const LifetimeToken&) {}
    LifetimeToken& operator=(const LifetimeToken&) { return *this; }

    Observer observer() const { return Observer(alive_); }
    // Ends the lifetime early, for an owner whose teardown must not be
    // called back into (observers see it as gone from here on).
    void end() { alive_.reset(); }

private:
    std::shared_ptr<void> alive_ = std::make_shared<char>(0);
};

} // namespace orvane
