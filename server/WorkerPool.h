#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::cloud {

// A few threads that run jobs in the order they come. A job is told which
// of the threads runs it (0 to threads - 1), so it can keep per-thread state.
class WorkerPool {
public:
    using Job = std::function<void(std::size_t worker)>;

    explicit WorkerPool(int threads);
    // Runs the jobs already queued, then joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(Job job);
    // Drops the jobs not begun and joins the threads once the running ones end.
    void stop();
    std::size_t size() const { return threads_.size(); }

private:
    void run(std::size_t worker);
    // Wakes the threads, which end once the queue is empty, and joins them.
    void joinThreads();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace orvane::cloud
