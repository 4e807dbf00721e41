/*
 * Collects web bookmarks from Chromium's JSON files by walking their tree of folders and addresses
 * depth first. chromiumBookmarks() finds the files, collectFile() parses one and starts at its
 * known roots, and the recursive collector appends to a single shared list. The size of that list
 * is also the stop signal: at maximumBookmarks the recursion, the loop over roots and the loop
 * over files all end. Each folder hands its children its own copy of the path, so siblings do not
 * affect one another.
 */
#include "services/import/ChromiumBookmarksReader.h"

#include <nlohmann/json.hpp>

namespace orvane::ChromiumBookmarksReader {
namespace fs = std::filesystem;
using namespace BrowserImportReading;
using nlohmann::json;
namespace {

// Gives null for a missing key or a value of another type, so an odd node is passed over without
// an exception. The pointer leads into the parsed document and must not outlive it.
const std::string* stringMember(const json& node, const char* key) {
    auto it = node.find(key);
    return it != node.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// The web bookmarks at and below a node, counted without recursion.
std::size_t countBookmarks(const json& top) {
    std::size_t count = 0;
    // This runs on the part of the tree beyond maximumNesting, which may be deep enough to exhaust
    // the call stack if it were walked by recursion.
    std::vector<const json*> pending{&top};
    while (!pending.empty()) {
        const json& node = *pending.back();
        pending.pop_back();
        const std::string* type = stringMember(node, "type");
        const std::string* address = stringMember(node, "url");
        if (type && *type == "url" && address && webURL(*address)) {
            ++count;
            continue;
        }
        auto children = node.find("children");
        if (children == node.end() || !children->is_array())
            continue;
        for (const auto& child : *children)
            if (child.is_object())
                pending.push_back(&child);
    }
    return count;
}

void collectChromiumBookmarks(const json& node, const std::vector<std::string>& folderPath, Bookmarks& into,
                              bool includesNodeTitle, int depth) {
    if (into.size() >= maximumBookmarks)
        return;
    // Roots start at depth 0, so a node at exactly maximumNesting is still read. The first one
    // below it is not entered; its whole subtree is added to the left-out count instead.
    if (depth > maximumNesting) {
        into.leftOutTooDeep += countBookmarks(node);
        return;
    }
    const std::string* type = stringMember(node, "type");
    const std::string* name = stringMember(node, "name");
    const std::string title = name ? cleanedFolderName(*name) : std::string();
    // A "url" node whose address is missing or refused by webURL() does not end here: it goes on
    // below like a folder, and children it may have are still visited.
    if (type && *type == "url") {
        if (const std::string* address = stringMember(node, "url")) {
            if (auto url = webURL(*address)) {
                into.push_back({title.empty() ? fallbackTitle(*url) : title, *url, folderPath});
                return;
            }
        }
    }
    // A folder without a usable title adds no component, so its bookmarks appear directly under
    // the parent's path.
    std::vector<std::string> childPath = folderPath;
    if (includesNodeTitle && !title.empty())
        childPath.push_back(title);
    auto children = node.find("children");
    if (children == node.end() || !children->is_array())
        return;
    // Checked before anything is taken: a single child that is not an object makes the whole array
    // count as malformed.
    for (const auto& child : *children)
        if (!child.is_object())
            return;
    for (const auto& child : *children) {
        collectChromiumBookmarks(child, childPath, into, true, depth + 1);
        if (into.size() >= maximumBookmarks)
            return;
    }
}

} // namespace

bool collectFile(std::string_view text, const std::vector<std::string>& profilePath, Bookmarks& into) {
    // The false turns exceptions off. Broken JSON then yields a discarded value, which is not an
    // object, so the next check catches it together with valid JSON of the wrong shape.
    const json document = json::parse(text, nullptr, false);
    if (!document.is_object())
        return false;
    auto roots = document.find("roots");
    if (roots == document.end() || !roots->is_object())
        return false;
    // The order decides what is kept when the limit is reached: the bookmark bar comes first,
    // synced bookmarks last.
    for (const char* rootName : {"bookmark_bar", "other", "synced"}) {
        auto root = roots->find(rootName);
        if (root != roots->end() && root->is_object())
            collectChromiumBookmarks(*root, profilePath, into, true, 0);
        if (into.size() >= maximumBookmarks)
            break;
    }
    return true;
}

Result<Bookmarks> chromiumBookmarks(const fs::path& url, const std::string& sourceName) {
    auto files = candidateFiles("Bookmarks", url, 2, sourceName);
    if (!files)
        return tl::unexpected(files.error());
    if (files->empty())
        return tl::unexpected(BrowserImportError::profileDataNotFound(sourceName));

    Bookmarks bookmarks;
    bool damaged = false;
    for (const auto& file : *files) {
        if (bookmarks.size() >= maximumBookmarks)
            break;
        // A permission error ends the import at once, even if earlier files gave bookmarks. Other
        // read errors only mark the set as damaged.
        auto text = readWholeFile(file);
        if (!text) {
            // Not the same as an empty profile: the user can grant access.
            if (isPermissionDenied(text.error()))
                return tl::unexpected(BrowserImportError::profileAccessRequired(sourceName));
            damaged = true;
            continue;
        }
        std::vector<std::string> profilePath;
        if (files->size() > 1) {
            if (auto profile = cleanedFolderName(file.parent_path().filename().string()); !profile.empty())
                profilePath.push_back(profile);
        }
        if (!collectFile(*text, profilePath, bookmarks))
            damaged = true;
    }
    // A file that could not be read or parsed is skipped while others give
    // bookmarks; alone, it is reported as such, not as a profile without any.
    if (bookmarks.empty() && damaged)
        return tl::unexpected(BrowserImportError::unreadableFile());
    return bookmarks;
}

} // namespace orvane::ChromiumBookmarksReader
