/*
 * Turns the sidebar's flat list of items into bookmarks with folder paths. Items name their parent
 * by id, so parseZirSidebarItems first indexes items and space containers and then climbs from
 * each tab to the top. The helpers hand out pointers into the parsed JSON document, which has to
 * stay alive and unchanged until the bookmarks are built. When the sidebar yields no bookmark,
 * zirBookmarks turns to the Chromium bookmark files.
 */
#include "services/import/ZirSidebarReader.h"

#include "services/import/ChromiumBookmarksReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace orvane::ZirSidebarReader {
namespace fs = std::filesystem;
using namespace BrowserImportReading;
using nlohmann::json;
namespace {

const char* const sourceName = "Zir";

// The pointer refers to the string inside object, so it is valid as long as the document is; null
// covers both a missing key and another type.
const std::string* stringMember(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

const json* objectMember(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// Zir stores its lists either as [id, {"value": ...}, ...] or as {id: {"value": ...}}.
std::vector<const json*> pairedZirValues(const json* list) {
    // In the array form the id strings are passed over, and so is an object without "value". In
    // the object form such an element is taken as the value itself: {"a": {"value": X}, "b": Y}
    // gives X and Y. A null list gives no values.
    std::vector<const json*> values;
    if (!list)
        return values;
    if (list->is_array()) {
        for (const auto& element : *list) {
            if (!element.is_object())
                continue;
            if (const json* value = objectMember(element, "value"))
                values.push_back(value);
        }
    } else if (list->is_object()) {
        for (const auto& [key, element] : list->items()) {
            if (!element.is_object())
                continue;
            const json* value = objectMember(element, "value");
            values.push_back(value ? value : &element);
        }
    }
    return values;
}

std::vector<std::string> stringArray(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return {};
    std::vector<std::string> strings;
    for (const auto& element : *it) {
        // One element that is not a string discards the whole list, not just that element.
        if (!element.is_string())
            return {};
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

Bookmarks parseZirSidebarItems(const std::vector<const json*>& items,
                               const std::vector<const json*>& spaces) {
    std::unordered_map<std::string, const json*> itemsByID;
    for (const json* item : items) {
        // With a repeated id the later item wins as a parent. An item without an id cannot be a
        // parent but can still become a bookmark below.
        if (const std::string* id = stringMember(*item, "id"))
            itemsByID[*id] = item;
    }
    std::unordered_map<std::string, std::string> spaceTitleByContainer;
    for (const json* space : spaces) {
        const std::string* title = stringMember(*space, "title");
        const std::string cleaned = title ? cleanedFolderName(*title) : std::string();
        // A space without a usable title gets no entry, so its tabs are imported without a space
        // folder.
        if (cleaned.empty())
            continue;
        for (const char* key : {"containerIDs", "newContainerIDs"})
            for (const auto& container : stringArray(*space, key))
                spaceTitleByContainer[container] = cleaned;
    }

    // Nothing means the tab is left out: it sits below more items than any reader walks.
    auto folderPath = [&](const std::string* parentID) -> std::optional<std::vector<std::string>> {
        // Collects titles from the parent upwards and reverses them at the end. A tab in the list
        // "Work", whose parent is a container of the space "Home", gathers Work, Home and returns
        // Home, Work.
        std::vector<std::string> components;
        if (!parentID)
            return components;
        std::unordered_set<std::string> visited;
        std::string current = *parentID;
        for (;;) {
            // An id met twice means the parents form a loop; the walk ends there and keeps the
            // titles found so far.
            if (!visited.insert(current).second)
                break;
            // Counts the ids climbed through, including items that add no folder, so a long chain
            // of untitled parents reaches the limit too.
            if (visited.size() > std::size_t(maximumNesting))
                return std::nullopt;
            // A space is the outermost folder, so the climb ends here even if an item has the same
            // id.
            if (auto space = spaceTitleByContainer.find(current); space != spaceTitleByContainer.end()) {
                components.push_back(space->second);
                break;
            }
            auto found = itemsByID.find(current);
            // A parent that is neither a space container nor a known item ends the path; the tab
            // is kept under the titles already found.
            if (found == itemsByID.end())
                break;
            const json& ancestor = *found->second;
            const json* data = objectMember(ancestor, "data");
            // Items without a "list" are climbed through without adding a folder, as are lists
            // whose title is missing or empty after cleaning.
            if (data && data->contains("list")) {
                const std::string* title = stringMember(ancestor, "title");
                if (auto cleaned = title ? cleanedFolderName(*title) : std::string(); !cleaned.empty())
                    components.push_back(cleaned);
            }
            const std::string* next = stringMember(ancestor, "parentID");
            if (!next)
                break;
            current = *next;
        }
        std::reverse(components.begin(), components.end());
        return components;
    };

    Bookmarks bookmarks;
    for (const json* item : items) {
        if (bookmarks.size() >= maximumBookmarks)
            break;
        const json* data = objectMember(*item, "data");
        const json* tab = data ? objectMember(*data, "tab") : nullptr;
        const std::string* address = tab ? stringMember(*tab, "savedURL") : nullptr;
        auto url = address ? webURL(*address) : std::nullopt;
        // Lists and other items without a tab, and tabs whose address webURL refuses, end here.
        // Past this point tab is not null.
        if (!url)
            continue;
        std::string title;
        if (const std::string* saved = stringMember(*tab, "savedTitle"))
            title = cleanedFolderName(*saved);
        // The title saved with the tab comes first, then the item's own, then one made from the
        // address, each used when the one before is empty after cleaning.
        if (title.empty()) {
            if (const std::string* own = stringMember(*item, "title"))
                title = cleanedFolderName(*own);
        }
        if (title.empty())
            title = fallbackTitle(*url);
        auto path = folderPath(stringMember(*item, "parentID"));
        // Counted instead of being filed under a shortened path that would put it in the wrong
        // folder.
        if (!path) {
            ++bookmarks.leftOutTooDeep;
            continue;
        }
        bookmarks.push_back({std::move(title), *url, std::move(*path)});
    }
    return bookmarks;
}

} // namespace

std::optional<Bookmarks> parseSidebar(std::string_view text) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so is refused by the next check.
    const json document = json::parse(text, nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    const json* state = objectMember(document, "sidebarSyncState");
    if (!state)
        return std::nullopt;
    // Returns null for a missing key, which pairedZirValues turns into an empty list: a sidebar
    // without spaces still gives its tabs.
    auto member = [&](const char* key) {
        auto it = state->find(key);
        return it != state->end() ? &*it : nullptr;
    };
    return parseZirSidebarItems(pairedZirValues(member("items")), pairedZirValues(member("spaceModels")));
}

Result<Bookmarks> zirBookmarks(const fs::path& url) {
    auto candidates = candidateFiles("StorableSidebar.json", url, 2, sourceName);
    if (!candidates)
        return tl::unexpected(candidates.error());
    if (!candidates->empty()) {
        // A file that cannot be read, is not a sidebar or holds no web tabs is no error here; the
        // Chromium files are tried instead.
        if (auto text = readWholeFile(candidates->front())) {
            if (auto bookmarks = parseSidebar(*text); bookmarks && !bookmarks->empty())
                return *bookmarks;
        }
    }

    // Accepts both the folder that contains "User Data" and "User Data" itself.
    const fs::path base = url.filename() == "User Data" ? url : url / "User Data";
    // The list serves to report access problems and a missing profile under this source's name;
    // chromiumBookmarks is given the folder, not these files.
    auto files = candidateFiles("Bookmarks", base, 2, sourceName);
    if (!files)
        return tl::unexpected(files.error());
    if (files->empty())
        return tl::unexpected(BrowserImportError::profileDataNotFound(sourceName));
    return ChromiumBookmarksReader::chromiumBookmarks(base, sourceName);
}

} // namespace orvane::ZirSidebarReader
