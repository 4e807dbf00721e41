#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// How soon background file work should run: writes and clean-ups are
// "utility", reads the user waits for are "userInitiated". Each priority has
// its own workers, so a burst of writes never delays a read; utility work runs
// one job at a time in the order it was started.
enum class TaskPriority { utility, userInitiated };

// Work on a worker thread whose result is handed back to the GLib main loop
// (the default main context).
class DetachedTask {
public:
    // Runs work on a worker; then done (if any) on the main loop.
    static void run(TaskPriority priority, std::function<void()> work, std::function<void()> done = {});

    // Runs work on a worker and passes its result to done on the main loop.
    template <class T>
    static void run(TaskPriority priority, std::function<T()> work, std::function<void(T)> done) {
        auto result = std::make_shared<std::optional<T>>();
        run(
            priority, [work = std::move(work), result] { result->emplace(work()); },
            [done = std::move(done), result] { done(std::move(**result)); });
    }

    // Queues fn on the main loop; it never runs inside this call, whichever
    // thread makes it.
    static void postToMainLoop(std::function<void()> fn);

    // Called once the main loop has ended, before the process exits: a worker
    // still running when the libraries it uses are torn down would crash the
    // exit. Queued utility work (writes) still runs; reads not yet started are
    // dropped, their results having no one left to go to. Waits at most limit.
    // Returns whether every worker had finished.
    static bool finishBeforeExit(std::chrono::milliseconds limit = std::chrono::seconds(10));
};

} // namespace orvane
