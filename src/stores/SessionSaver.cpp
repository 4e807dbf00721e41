/*
 * Writes snapshots either inline or on a serial worker, and passes background results to the main
 * loop through a mutex-guarded list. Each write stores its result before it attaches its idle
 * source, so whichever delivery runs first takes everything finished so far, in order, and a later
 * one may find the list empty.
 */
#include "stores/SessionSaver.h"

#include "platform/SerialQueue.h"

#include <glib.h>

namespace orvane {

SessionSaver::SessionSaver(std::shared_ptr<WorkspaceRepository> repository)
    : repository_(std::move(repository)) {
    if (repository_ && repository_->savesOffMainLoop())
        queue_ = std::make_unique<SerialQueue>();
}

SessionSaver::~SessionSaver() {
    // Ended before the queue is drained: idle sources left on the main loop outlive this object,
    // and their observer must then tell them not to touch it.
    lifetime_.end();
    queue_.reset();
}

void SessionSaver::save(BrowserWindowState state, Completion completion) {
    if (!repository_) {
        completion({});
        return;
    }
    if (!queue_) {
        completion(repository_->saveWorkspace(state));
        return;
    }
    auto alive = lifetime_.observer();
    queue_->async([this, alive, state = std::move(state), completion = std::move(completion)]() mutable {
        Result result = repository_->saveWorkspace(state);
        {
            std::lock_guard lock(mutex_);
            finished_.push_back({std::move(result), std::move(completion)});
        }
        // An idle source, never an invoke: the completion must not run on the worker.
        auto* handle = new std::pair<LifetimeToken::Observer, SessionSaver*>(alive, this);
        // One source per write. Its destroy callback frees the handle, whether or not the delivery
        // ran.
        GSource* source = g_idle_source_new();
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                auto* h = static_cast<std::pair<LifetimeToken::Observer, SessionSaver*>*>(data);
                if (h->first.isAlive())
                    h->second->deliverFinished();
                return G_SOURCE_REMOVE;
            },
            handle,
            [](gpointer data) {
                delete static_cast<std::pair<LifetimeToken::Observer, SessionSaver*>*>(data);
            });
        g_source_attach(source, nullptr);
        g_source_unref(source);
    });
}

SessionSaver::Result SessionSaver::saveNow(const BrowserWindowState& state) {
    // Without this wait an older queued snapshot could be written after this one and replace it.
    if (queue_)
        queue_->waitUntilIdle();
    return repository_ ? repository_->saveWorkspace(state) : Result{};
}

void SessionSaver::waitUntilIdle() {
    if (queue_)
        queue_->waitUntilIdle();
    deliverFinished();
}

void SessionSaver::deliverFinished() {
    std::vector<Finished> finished;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but run outside it, so a completion may save again without
        // blocking on the mutex.
        finished.swap(finished_);
    }
    for (auto& item : finished)
        item.completion(item.result);
}

} // namespace orvane
