#include "StorageWorkers.h"

namespace orvane::cloud {

CloudStorage& StorageWorkers::Context::storage() {
    // Opened on first use and again after a failure, so a database that was
    // down at start-up is picked up once it is back.
    if (!*slot)
        *slot = (*factory)();
    return **slot;
}

StorageWorkers::StorageWorkers(Factory factory, int threads)
    : factory_(std::move(factory)), connections_(static_cast<std::size_t>(threads)), pool_(threads) {}

void StorageWorkers::submit(Job job) {
    pool_.submit([this, job = std::move(job)](std::size_t worker) {
        Context context{&connections_[worker], &factory_};
        job(context);
    });
}

} // namespace orvane::cloud
