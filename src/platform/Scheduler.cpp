/*
 * Runs callbacks after a delay, either on the GLib main loop or on a virtual clock that moves when
 * advance() is called. Both schedulers return a ScheduledTask that shares a State with the queued
 * callback. Its pending flag decides whether the callback may still run; cancel() clears it, and
 * so does the scheduler just before the call.
 */
#include "platform/Scheduler.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace orvane {

void ScheduledTask::cancel() {
    if (!state_ || !state_->pending)
        return;
    state_->pending = false;
    if (state_->cancelHook) {
        // The hook is moved out before it runs, so the state no longer holds it. For the main loop
        // it removes the source, which deletes the payload.
        auto hook = std::move(state_->cancelHook);
        state_->cancelHook = nullptr;
        hook();
    }
}

bool ScheduledTask::isPending() const {
    return state_ && state_->pending;
}

namespace {

class MainLoopScheduler : public Scheduler {
public:
    ScheduledTask schedule(Seconds delay, std::function<void()> callback) override {
        auto state = std::make_shared<ScheduledTask::State>();
        struct Payload {
            std::shared_ptr<ScheduledTask::State> state;
            std::function<void()> callback;
        };
        auto* payload = new Payload{state, std::move(callback)};
        // Rounding up keeps the timer from firing early: 0.0012 s becomes 2 ms. A negative delay
        // becomes 0.
        auto ms = static_cast<guint>(std::max(0.0, std::ceil(delay.count() * 1000.0)));
        guint id = g_timeout_add_full(
            G_PRIORITY_DEFAULT, ms,
            [](gpointer data) -> gboolean {
                auto* p = static_cast<Payload*>(data);
                if (p->state->pending) {
                    p->state->pending = false;
                    // The return value below removes the source, so the hook must not be left to
                    // remove it again.
                    p->state->cancelHook = nullptr;
                    auto callback = std::move(p->callback);
                    callback();
                }
                return G_SOURCE_REMOVE;
            },
            payload, [](gpointer data) { delete static_cast<Payload*>(data); });
        state->cancelHook = [id] { g_source_remove(id); };
        return ScheduledTask(state);
    }

    Date now() const override { return std::chrono::system_clock::now(); }
};

} // namespace

std::shared_ptr<Scheduler> Scheduler::mainLoop() {
    static std::shared_ptr<Scheduler> instance = std::make_shared<MainLoopScheduler>();
    return instance;
}

struct VirtualScheduler::Entry {
    Date due;
    std::uint64_t sequence;
    std::shared_ptr<ScheduledTask::State> state;
    std::function<void()> callback;
};

VirtualScheduler::VirtualScheduler(Date start) : now_(start) {}

VirtualScheduler::~VirtualScheduler() {
    // Tasks can outlive the scheduler through the shared state and must then no longer read as
    // pending.
    for (auto& entry : entries_)
        entry->state->pending = false;
}

ScheduledTask VirtualScheduler::schedule(Seconds delay, std::function<void()> callback) {
    auto state = std::make_shared<ScheduledTask::State>();
    auto entry = std::make_shared<Entry>();
    entry->due =
        now_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(std::max(delay, Seconds(0)));
    entry->sequence = sequence_++;
    entry->state = state;
    entry->callback = std::move(callback);
    entries_.push_back(entry);
    return ScheduledTask(state);
}

void VirtualScheduler::advance(Seconds by) {
    Date target = now_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    while (true) {
        // Cancelled entries stay in the list until this point, since no cancel hook is set for
        // them.
        std::erase_if(entries_, [](const auto& e) { return !e->state->pending; });
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
            // Tasks due at the same moment run in the order they were scheduled.
            return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
        });
        if (next == entries_.end() || (*next)->due > target)
            break;
        auto entry = *next;
        // The entry leaves the list before its callback runs, as the callback may schedule more.
        entries_.erase(next);
        // Delays set in the callback count from this due time. Advancing 10 s from 0, a task that
        // repeats every 3 s runs at 3, 6 and 9; the one due at 12 waits.
        now_ = std::max(now_, entry->due);
        entry->state->pending = false;
        entry->callback();
    }
    now_ = target;
}

std::size_t VirtualScheduler::pendingCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->state->pending; }));
}

} // namespace orvane
