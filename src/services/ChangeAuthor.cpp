/*
 * Builds window author names by joining the application id, ".window." and a fresh random UUID, so
 * separate calls name separate authors.
 */
#include "services/ChangeAuthor.h"

#include "BuildConfig.h"
#include "models/Uuid.h"

namespace orvane {

std::shared_ptr<ChangeAuthor> ChangeAuthor::makeWindowAuthor() {
    return std::make_shared<ChangeAuthor>(std::string(ORVANE_APP_ID) + ".window." + Uuid::random().string());
}

} // namespace orvane
