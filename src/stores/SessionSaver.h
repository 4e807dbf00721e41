#pragma once

#include "models/BrowserWindowState.h"
#include "platform/LifetimeToken.h"
#include "repositories/WorkspaceRepository.h"
#include "services/persistence/PersistenceError.h"

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvane {

class SerialQueue;

// Writes one window's workspace. A repository that can save on another thread
// gets a worker, so the main loop only builds the snapshot; the others save
// inline. Results of background writes come back on the main loop, in order.
class SessionSaver {
public:
    using Result = tl::expected<void, PersistenceError>;
    using Completion = std::function<void(const Result&)>;

    explicit SessionSaver(std::shared_ptr<WorkspaceRepository> repository);
    // Finishes every queued write; completions that were still due are dropped.
    ~SessionSaver();
    SessionSaver(const SessionSaver&) = delete;
    SessionSaver& operator=(const SessionSaver&) = delete;

    // The completion runs on the main loop (at once for an inline save).
    void save(BrowserWindowState state, Completion completion);
    // Waits for queued writes, then writes on the calling thread.
    Result saveNow(const BrowserWindowState& state);
    // Waits for queued writes and runs their completions now.
    void waitUntilIdle();

private:
    void deliverFinished();

    struct Finished {
        Result result;
        Completion completion;
    };

    std::shared_ptr<WorkspaceRepository> repository_;
    LifetimeToken lifetime_;
    std::mutex mutex_;
    std::vector<Finished> finished_;
    // Last: drained and joined before anything it uses goes away.
    std::unique_ptr<SerialQueue> queue_;
};

} // namespace orvane
