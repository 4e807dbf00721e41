#include "platform/DetachedTask.h"

#include "platform/GLibError.h"

#include <glib.h>

namespace orvane {

namespace {

struct Job {
    std::function<void()> work;
    std::function<void()> done;
};

void runJob(gpointer data, gpointer) {
    auto* job = static_cast<Job*>(data);
    job->work();
    if (job->done)
        DetachedTask::postToMainLoop(std::move(job->done));
    delete job;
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
    // The job stays queued for the threads there are.
    if (!g_thread_pool_push(pool(priority), new Job{std::move(work), std::move(done)}, error.out()))
        error.log(Log::Level::error, "Tasks", "start a worker thread");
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
