#include "platform/Subscriptions.h"

#include <utility>

namespace orvane {

void Subscriptions::release() {
    // Taken out first: a slot cut here may release this holder's owner again.
    auto connections = std::exchange(connections_, {});
    auto handlers = std::exchange(handlers_, {});
    auto undo = std::exchange(undo_, {});
    connections.clear();
    handlers.clear();
    for (auto& step : undo)
        step();
    disposed_.disconnect();
}

} // namespace orvane
