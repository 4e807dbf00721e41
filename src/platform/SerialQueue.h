#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace orvane {

// One worker thread running tasks in order. Destruction runs what is queued,
// then joins, so nothing handed to the queue is dropped.
class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);
    // Blocks until every task queued before this call has run.
    void waitUntilIdle();
    bool isCurrentThread() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace orvane
