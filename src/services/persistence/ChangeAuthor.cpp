#include "services/persistence/ChangeAuthor.h"

#include "BuildConfig.h"
#include "models/Uuid.h"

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

} // namespace orvane
