#include "StorageWorkers.h"

namespace orvane::cloud {

CloudStorage& StorageWorkers::Context::storage() {
    // Opened on first use and again after a failure, so a database that was
    // down at start-up is picked up once it is back.
    if (!*slot)
        *slot = (*factory)();
    return **slot;
}

StorageWorkers::StorageWorkers(Factory factory, int threads) : factory_(std::move(factory)) {
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

StorageWorkers::~StorageWorkers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

void StorageWorkers::submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void StorageWorkers::run() {
    std::unique_ptr<CloudStorage> storage;
    Context context{&storage, &factory_};
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job(context);
    }
}

} // namespace orvane::cloud
