/*
 * Callers append tasks under the mutex and one worker takes them from the front. Idle means an
 * empty deque and running_ false, since a task leaves the deque before it runs.
 */
#include "platform/SerialQueue.h"

namespace orvane {

SerialQueue::SerialQueue() : worker_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialQueue::waitUntilIdle() {
    // A task waiting here would wait for its own end.
    if (isCurrentThread())
        return;
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && !running_; });
}

void SerialQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty())
            return; // stopping, and everything has run
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        running_ = true;
        // Unlocked, so the task may call async(), which takes this mutex.
        lock.unlock();
        task();
        lock.lock();
        running_ = false;
        if (tasks_.empty())
            idle_.notify_all();
    }
}

} // namespace orvane
