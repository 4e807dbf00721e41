/*
 * Reads the bookmarks file into memory, checks its nesting, lets libplist build a tree and
 * flattens that tree into a list of web bookmarks with folder paths. The nesting check has to come
 * before the parser, which recurses per level. The walk has a lower depth limit of its own and
 * counts what lies beyond it, so that the caller can tell how many bookmarks were left out.
 */
#include "services/import/SafariBookmarksReader.h"

#include "services/import/PropertyListNesting.h"

#include <plist/plist.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace orvane::SafariBookmarksReader {
namespace fs = std::filesystem;
using namespace BrowserImportReading;
namespace {

const char* const fileName = "Bookmarks.plist";
const char* const sourceName = "Safari";

// Nothing stands for a missing key or a value of another type, while an empty string in the file
// stays an empty string.
std::optional<std::string> stringValue(plist_t dictionary, const char* key) {
    plist_t node = plist_dict_get_item(dictionary, key);
    if (!PLIST_IS_STRING(node))
        return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? std::string(text, length) : std::string();
}

// A Title on the node itself decides, even when cleaning leaves it empty; the URIDictionary is
// consulted when there is no such string.
std::string safariTitle(plist_t node) {
    if (auto title = stringValue(node, "Title"))
        return cleanedFolderName(*title);
    plist_t uri = plist_dict_get_item(node, "URIDictionary");
    if (PLIST_IS_DICT(uri)) {
        if (auto title = stringValue(uri, "title"))
            return cleanedFolderName(*title);
    }
    return {};
}

// depth counts the containers above the value, as the other readers count
// folders; an array held directly by an array counts as one too, so every
// call is bounded.
bool isWebLeaf(plist_t value) {
    if (stringValue(value, "WebBookmarkType") != "WebBookmarkTypeLeaf")
        return false;
    auto address = stringValue(value, "URLString");
    return address && webURL(*address);
}

// The web bookmarks at and below a value, counted without recursion.
std::size_t countSafariBookmarks(plist_t top) {
    // Has to follow the same rules as collectSafariBookmarks, or the number left out would be
    // wrong: a leaf without a usable address is searched for Children here too.
    std::size_t count = 0;
    std::vector<plist_t> pending{top};
    while (!pending.empty()) {
        plist_t value = pending.back();
        pending.pop_back();
        if (PLIST_IS_ARRAY(value)) {
            const std::uint32_t size = plist_array_get_size(value);
            for (std::uint32_t i = 0; i < size; ++i)
                pending.push_back(plist_array_get_item(value, i));
        } else if (PLIST_IS_DICT(value)) {
            if (isWebLeaf(value))
                ++count;
            else if (plist_t children = plist_dict_get_item(value, "Children"))
                pending.push_back(children);
        }
    }
    return count;
}

// Adds bookmarks in file order, passing each level its own copy of the folder path.
// includesNodeTitle is false for the root, whose title would otherwise start every path.
void collectSafariBookmarks(plist_t value, const std::vector<std::string>& folderPath, Bookmarks& into,
                            bool includesNodeTitle, int depth) {
    if (into.size() >= maximumBookmarks)
        return;
    // The root is at depth 0, its Children array and the folders in it at 1, and the Children of
    // those folders at 2. Below the limit's last level, bookmarks are counted instead of
    // collected.
    if (depth > maximumNesting) {
        into.leftOutTooDeep += countSafariBookmarks(value);
        return;
    }
    if (PLIST_IS_ARRAY(value)) {
        const std::uint32_t count = plist_array_get_size(value);
        for (std::uint32_t i = 0; i < count; ++i) {
            plist_t item = plist_array_get_item(value, i);
            // A dictionary keeps the array's depth because its Children already added one. An
            // array directly in an array has to add one itself, or such a chain would escape the
            // limit.
            collectSafariBookmarks(item, folderPath, into, true, PLIST_IS_ARRAY(item) ? depth + 1 : depth);
            if (into.size() >= maximumBookmarks)
                return;
        }
        return;
    }
    if (!PLIST_IS_DICT(value))
        return;
    const std::string title = safariTitle(value);
    // A leaf whose address webURL refuses falls through and is treated as a folder, which adds
    // nothing unless it has Children.
    if (stringValue(value, "WebBookmarkType") == "WebBookmarkTypeLeaf") {
        if (auto address = stringValue(value, "URLString")) {
            if (auto url = webURL(*address)) {
                into.push_back({title.empty() ? fallbackTitle(*url) : title, *url, folderPath});
                return;
            }
        }
    }
    std::vector<std::string> childPath = folderPath;
    if (includesNodeTitle && !title.empty())
        childPath.push_back(title);
    if (plist_t children = plist_dict_get_item(value, "Children"))
        collectSafariBookmarks(children, childPath, into, true, depth + 1);
}

} // namespace

Result<Bookmarks> parse(std::string_view data) {
    // The parser takes a 32-bit length, so the cast further down would cut a larger size short.
    if (data.size() > std::numeric_limits<std::uint32_t>::max())
        return tl::unexpected(BrowserImportError::unreadableFile());
    // The property-list parser and its clean-up recurse once per level: a file
    // nested deeper than any browser writes one is refused before they see it.
    constexpr std::size_t deepestContainers = 4 * maximumNesting; // a folder is a dictionary and an array
    // Two containers per folder leave room for about twice maximumNesting folders. A file somewhat
    // too deep is thus still read, with its deepest bookmarks counted as left out, and is not
    // refused as a whole.
    if (auto nesting = PropertyListNesting::depth(data, deepestContainers);
        !nesting || *nesting > deepestContainers)
        return tl::unexpected(BrowserImportError::unreadableFile());
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &root);
    if (!root)
        return tl::unexpected(BrowserImportError::unreadableFile());
    // Frees the whole tree on return. The nodes used during the walk are borrowed from it, while
    // the collected bookmarks hold their own strings.
    std::unique_ptr<void, void (*)(plist_t)> holder(root, plist_free);
    Bookmarks bookmarks;
    collectSafariBookmarks(root, {}, bookmarks, false, 0);
    return bookmarks;
}

// Tries the file directly inside the folder first. A denied read ends the attempt with a request
// for access, since a search would hide the real reason; other failures, such as url being the
// file itself, lead to the candidate search, of which the first hit is read.
Result<Bookmarks> safariBookmarks(const fs::path& url) {
    auto data = readWholeFile(url / fileName);
    if (!data) {
        if (isPermissionDenied(data.error()))
            return tl::unexpected(BrowserImportError::profileAccessRequired(sourceName));
        auto candidates = candidateFiles(fileName, url, 2, sourceName);
        if (!candidates)
            return tl::unexpected(candidates.error());
        if (candidates->empty())
            return tl::unexpected(BrowserImportError::profileDataNotFound(sourceName));
        data = readWholeFile(candidates->front());
        if (!data) {
            if (isPermissionDenied(data.error()))
                return tl::unexpected(BrowserImportError::profileAccessRequired(sourceName));
            return tl::unexpected(BrowserImportError::unreadableFile());
        }
    }
    return parse(*data);
}

} // namespace orvane::SafariBookmarksReader
