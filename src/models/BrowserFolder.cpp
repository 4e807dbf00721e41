/*
 * Cleans folder names and walks parent links to answer ancestry questions over a plain list of
 * folders. The walk works on an index built anew for each call, so it needs no upkeep when folders
 * change.
 */
#include "models/BrowserFolder.h"

#include "models/HashCombine.h"
#include "platform/UnicodeText.h"

#include <unordered_map>
#include <unordered_set>

namespace orvane {
namespace {

constexpr std::size_t folderNameLimit = 32;

} // namespace

// Trimming comes first so that outer blanks don't use up the 32 characters.
std::string BrowserFolder::normalizedName(const std::string& name) {
    return UnicodeText::prefixCharacters(UnicodeText::trimmingWhitespaceAndNewlines(name), folderNameLimit);
}

bool BrowserFolder::hasAncestor(const std::vector<BrowserFolder>& folders, const Uuid& folderID,
                                const Uuid& ancestorID) {
    // The first folder with each id, as a scan of the list would find it.
    std::unordered_map<Uuid, const BrowserFolder*> byID;
    byID.reserve(folders.size());
    // emplace keeps the earlier entry when an id repeats.
    for (const auto& folder : folders)
        byID.emplace(folder.id, &folder);
    std::unordered_set<Uuid> visited;
    std::optional<Uuid> current = folderID;
    while (current) {
        // A folder counts as its own ancestor. With A under B and B under A, a search for C visits
        // A, B, then A again, and the failed insert ends it with true.
        if (*current == ancestorID || !visited.insert(*current).second)
            return true;
        auto found = byID.find(*current);
        if (found == byID.end())
            return false;
        current = found->second->parentFolderID;
    }
    return false;
}

} // namespace orvane

std::size_t std::hash<orvane::BrowserFolder>::operator()(const orvane::BrowserFolder& f) const noexcept {
    return orvane::hashValues(f.id, f.name, f.spaceID, f.parentFolderID, f.sortOrder, f.isExpanded);
}
