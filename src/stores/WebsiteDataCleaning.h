#pragma once

#include "models/Uuid.h"
#include "platform/Date.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The web engine's website data stores as clearing browsing data needs them;
// the engine layer implements it.
class WebsiteDataCleaning {
public:
    virtual ~WebsiteDataCleaning() = default;
    // The persistent stores the engine keeps by identifier (never a private
    // window's in-memory store).
    virtual std::vector<Uuid> allPersistentDataStoreIdentifiers() = 0;
    // Removes every kind of website data of the store that was modified at
    // or after the date (all of it without one); done runs on the main loop.
    // The engine keeps no times for cookies, so for a period the cookies of
    // the hosts visited in it go instead, and the disk cache goes whole.
    virtual void removeData(const Uuid& dataStoreID, std::optional<Date> modifiedSince,
                            const std::vector<std::string>& visitedHosts, std::function<void()> done) = 0;
    // Forgets the icons the normal windows fetched. Every Space shares them
    // and no times are kept per icon, so only a clear of all history in
    // every Space asks for it.
    virtual void removeStoredIcons() = 0;
};

} // namespace orvane
