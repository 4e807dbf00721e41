#pragma once

#include "models/Uuid.h"

#include <filesystem>
#include <vector>

namespace orvane {

// The website data stores the program has made, one per data-store id, each
// with its own data and cache folders. The engine cannot list its stores, so
// the ids are kept in a small file next to them; clearing browsing data reads
// it to find every store.
class WebsiteDataStoreRegistry {
public:
    // <application support>/WebsiteDataStores
    static std::filesystem::path rootDirectory();
    static std::filesystem::path dataDirectory(const Uuid& identifier);
    static std::filesystem::path cacheDirectory(const Uuid& identifier);
    // The file the store keeps its cookies in. One there that is not a
    // database is kept aside first: the engine would keep every cookie in
    // memory only, and lose them all with each run.
    static std::filesystem::path cookieFile(const Uuid& identifier);

    // Records the id (once) and creates its folders; false when the folders or
    // the list cannot be written (the store then still works for this run).
    static bool registerIdentifier(const Uuid& identifier);
    // The recorded ids in the order they were first registered; a missing or
    // unreadable list gives none.
    static std::vector<Uuid> registeredIdentifiers();
    // Every store on disk: the recorded ids, then those of store folders the
    // list lacks (one whose recording failed, or a list lost or damaged).
    static std::vector<Uuid> storedIdentifiers();
};

} // namespace orvane
