#pragma once

#include "CloudStorage.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane::cloud {

// A few threads, each with its own storage connection, that run storage work
// off the main loop: a slow or unreachable database never stalls the server.
class StorageWorkers {
public:
    using Factory = std::function<std::unique_ptr<CloudStorage>()>;
    // Runs on a worker; storage is null when the worker could not open it
    // (the factory's exception is kept and rethrown by storage()).
    class Context {
    public:
        CloudStorage& storage();
        std::unique_ptr<CloudStorage>* slot = nullptr;
        const Factory* factory = nullptr;
    };
    using Job = std::function<void(Context&)>;

    StorageWorkers(Factory factory, int threads);
    ~StorageWorkers();
    StorageWorkers(const StorageWorkers&) = delete;
    StorageWorkers& operator=(const StorageWorkers&) = delete;

    void submit(Job job);

private:
    void run();

    Factory factory_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace orvane::cloud
