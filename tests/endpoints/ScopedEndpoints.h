#pragma once

#include <mutex>
#include <optional>

namespace orvane::testing {

// Where a test program keeps the endpoints of one kind that a test set:
// read by the linked current(), written by the test, under one lock.
template <class Endpoints> struct EndpointSlot {
    static std::mutex& mutex() {
        static std::mutex lock;
        return lock;
    }
    // Use under mutex().
    static std::optional<Endpoints>& value() {
        static std::optional<Endpoints> endpoints;
        return endpoints;
    }
    static void set(std::optional<Endpoints> endpoints) {
        std::lock_guard lock(mutex());
        value() = std::move(endpoints);
    }
};

// Sets the endpoints for the scope's life, then puts the earlier ones back.
template <class Endpoints> class ScopedEndpoints {
public:
    explicit ScopedEndpoints(Endpoints endpoints) {
        std::lock_guard lock(EndpointSlot<Endpoints>::mutex());
        previous_ = EndpointSlot<Endpoints>::value();
        EndpointSlot<Endpoints>::value() = std::move(endpoints);
    }
    ~ScopedEndpoints() { EndpointSlot<Endpoints>::set(std::move(previous_)); }
    ScopedEndpoints(const ScopedEndpoints&) = delete;
    ScopedEndpoints& operator=(const ScopedEndpoints&) = delete;

private:
    std::optional<Endpoints> previous_;
};

} // namespace orvane::testing
