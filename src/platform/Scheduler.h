#pragma once

#include "platform/Date.h"

#include <chrono>
#include <functional>
#include <memory>

namespace orvane {

using Seconds = std::chrono::duration<double>;

// A handle on one scheduled callback. Copies share the task; dropping every
// copy does not cancel it.
class ScheduledTask {
public:
    ScheduledTask() = default;
    void cancel();
    bool isPending() const;

    struct State {
        bool pending = true;
        std::function<void()> cancelHook;
    };
    explicit ScheduledTask(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

// Timers and the clock, injectable so tests run on virtual time. Callbacks run
// on the main loop.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual ScheduledTask schedule(Seconds delay, std::function<void()> callback) = 0;
    virtual Date now() const = 0;

    // The GLib main loop and the system clock.
    static std::shared_ptr<Scheduler> mainLoop();
};

// Tests: time moves only through advance(); due callbacks run in time order.
class VirtualScheduler : public Scheduler {
public:
    explicit VirtualScheduler(Date start = dateFromReferenceSeconds(800000000.0));
    ~VirtualScheduler() override;

    ScheduledTask schedule(Seconds delay, std::function<void()> callback) override;
    Date now() const override { return now_; }

    void advance(Seconds by);
    // Runs everything due now (delay zero included).
    void runDue() { advance(Seconds(0)); }
    std::size_t pendingCount() const;

private:
    struct Entry;
    Date now_;
    std::uint64_t sequence_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

} // namespace orvane
