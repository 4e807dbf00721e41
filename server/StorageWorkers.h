#pragma once

#include "CloudStorage.h"
#include "WorkerPool.h"

#include <functional>
#include <memory>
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
    StorageWorkers(const StorageWorkers&) = delete;
    StorageWorkers& operator=(const StorageWorkers&) = delete;

    void submit(Job job);
    void stop() { pool_.stop(); }

private:
    Factory factory_;
    // One connection per thread; they outlive the threads, which go first.
    std::vector<std::unique_ptr<CloudStorage>> connections_;
    WorkerPool pool_;
};

} // namespace orvane::cloud
