/*
 * Answers two questions about a model from its own fields, changing nothing.
 */
#include "models/AIModel.h"

namespace orvane {

std::string AIModel::bareModelID() const {
    // Only the first slash splits, so "a/b/c" gives "b/c".
    auto slash = id.find('/');
    return slash == std::string::npos ? id : id.substr(slash + 1);
}

AIReasoningEffort AIModel::clampedEffort(AIReasoningEffort requested) const {
    for (auto effort : supportedEfforts)
        if (effort == requested)
            return requested;
    return supportedEfforts.empty() ? AIReasoningEffort::low : supportedEfforts.front();
}

} // namespace orvane
