/*
 * Marks a window's saves with a name built from the application id and a random UUID, and later
 * recognises such names by that prefix alone.
 */
#include "services/persistence/ChangeAuthor.h"

#include "BuildConfig.h"
#include "models/Uuid.h"
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace orvane {

namespace {
const std::string windowPrefix = std::string(ORVANE_APP_ID) + ".window.";
}

std::shared_ptr<ChangeAuthor> ChangeAuthor::makeWindowAuthor() {
    return std::make_shared<ChangeAuthor>(windowPrefix + Uuid::random().string());
}

bool ChangeAuthor::isWindowAuthor(const std::string& name) {
    return name.starts_with(windowPrefix);
}

bool ChangeAuthor::namesOnlyWindows(const Notification& notification) {
    if (!notification.userInfo.is_object())
        return false;
    auto authors = notification.userInfo.find("authors");
    // An empty list has to be refused here: all_of is true over no elements, so a notice naming
    // nobody would pass.
    if (authors == notification.userInfo.end() || !authors->is_array() || authors->empty())
        return false;
    return std::all_of(authors->begin(), authors->end(), [](const nlohmann::json& a) {
        return a.is_string() && isWindowAuthor(a.get<std::string>());
    });
}

} // namespace orvane
