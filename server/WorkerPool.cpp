/*
 * Threads take jobs from one queue under a mutex and run them outside it, so a long job holds up
 * only its own thread. Ending sets a flag under the same mutex, wakes the threads and joins them.
 */
#include "WorkerPool.h"

namespace orvane::cloud {

WorkerPool::WorkerPool(int threads) {
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, i] { run(static_cast<std::size_t>(i)); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    joinThreads();
}

void WorkerPool::stop() {
    // Declared outside the lock, so the dropped jobs are destroyed after the mutex is free.
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    joinThreads();
}

void WorkerPool::joinThreads() {
    ready_.notify_all();
    // Joined once: after stop(), the destructor finds none left.
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();
}

void WorkerPool::submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void WorkerPool::run(std::size_t worker) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Tests the queue and not the flag, so jobs left at destruction still run.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job(worker);
    }
}

} // namespace orvane::cloud
