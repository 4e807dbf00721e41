#include "platform/DetachedTask.h"

#include "platform/GLibError.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace orvane {

namespace {

struct Job {
    TaskPriority priority;
    std::function<void()> work;
    std::function<void()> done;
};

// Jobs pushed and not yet ended, so the exit can wait for them. Never freed:
// a worker may touch it while the process exits.
struct Outstanding {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
    std::atomic<bool> exiting = false;
};

Outstanding& outstanding() {
    static auto* shared = new Outstanding();
    return *shared;
}

void runJob(gpointer data, gpointer) {
    auto* job = static_cast<Job*>(data);
    Outstanding& jobs = outstanding();
    if (job->priority == TaskPriority::utility || !jobs.exiting) {
        job->work();
        if (job->done)
            DetachedTask::postToMainLoop(std::move(job->done));
    } else if (job->done) {
        // Left undone and kept: it may hold the main thread's objects, which
        // must not go on this one.
        new std::function<void()>(std::move(job->done));
    }
    delete job;
    std::lock_guard lock(jobs.mutex);
    if (--jobs.count == 0)
        jobs.ended.notify_all();
}

GThreadPool* newPool(int threads) {
    GLibError error;
    GThreadPool* made = g_thread_pool_new(runJob, nullptr, threads, FALSE, error.out());
    error.log(Log::Level::error, "Tasks", "start the worker threads");
    return made;
}

GThreadPool* pool(TaskPriority priority) {
    // Never freed: the pools serve the whole process. Utility work runs on one
    // thread, in the order it was asked for (a prune never overtakes a write).
    static GThreadPool* utility = newPool(1);
    static GThreadPool* userInitiated = newPool(4);
    return priority == TaskPriority::utility ? utility : userInitiated;
}

} // namespace

void DetachedTask::run(TaskPriority priority, std::function<void()> work, std::function<void()> done) {
    GLibError error;
    Outstanding& jobs = outstanding();
    {
        std::lock_guard lock(jobs.mutex);
        ++jobs.count;
    }
    // The job stays queued for the threads there are.
    if (!g_thread_pool_push(pool(priority), new Job{priority, std::move(work), std::move(done)}, error.out()))
        error.log(Log::Level::error, "Tasks", "start a worker thread");
}

bool DetachedTask::finishBeforeExit(std::chrono::milliseconds limit) {
    Outstanding& jobs = outstanding();
    jobs.exiting = true;
    std::unique_lock lock(jobs.mutex);
    const bool finished = jobs.ended.wait_for(lock, limit, [&] { return jobs.count == 0; });
    if (!finished)
        Log::write(Log::Level::warning, "Tasks",
                   std::to_string(jobs.count) + " background tasks were still running at exit");
    return finished;
}

void DetachedTask::postToMainLoop(std::function<void()> fn) {
    auto* payload = new std::function<void()>(std::move(fn));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        payload, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

} // namespace orvane
