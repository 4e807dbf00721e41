/*
 * Converts the stored text of the toolbar's chosen controls to ids and back. Reading goes through
 * selectedControlIDs, which drops unknown pieces; the set built from it removes duplicates, and
 * inDisplayOrder restores a fixed order by walking allKinds. Because toggled writes its result
 * that way, a toggle also clears unknown ids, duplicates and odd ordering from the stored text.
 */
#include "models/DeveloperToolbarSelection.h"

#include <algorithm>
#include <unordered_set>

namespace orvane::DeveloperToolbarSelection {

namespace {

std::string joined(const std::vector<DeveloperToolbarControlKind>& kinds) {
    std::string text;
    for (auto kind : kinds) {
        if (!text.empty())
            text += ',';
        text += DeveloperToolbarControlKinds::rawValue(kind);
    }
    return text;
}

std::vector<DeveloperToolbarControlKind> inDisplayOrder(const std::unordered_set<std::string>& ids) {
    std::vector<DeveloperToolbarControlKind> kinds;
    for (auto kind : allKinds)
        if (ids.count(DeveloperToolbarControlKinds::rawValue(kind)))
            kinds.push_back(kind);
    return kinds;
}

std::unordered_set<std::string> selectedSet(std::string_view stored) {
    auto ids = selectedControlIDs(stored);
    return {ids.begin(), ids.end()};
}

} // namespace

bool isImplemented(DeveloperToolbarControlKind kind) {
    using K = DeveloperToolbarControlKind;
    return kind == K::copyURL || kind == K::capturePage || kind == K::siteInfo || kind == K::splitView;
}

std::string defaultControlIDs() {
    std::vector<DeveloperToolbarControlKind> kinds;
    std::copy_if(std::begin(allKinds), std::end(allKinds), std::back_inserter(kinds), isImplemented);
    return joined(kinds);
}

std::vector<std::string> selectedControlIDs(std::string_view stored) {
    std::vector<std::string> ids;
    if (stored == "none")
        return ids;
    std::string text = stored.empty() ? defaultControlIDs() : std::string(stored);
    std::size_t start = 0;
    // A start equal to the size still runs once, so a trailing comma yields an empty last piece,
    // which names no control and is dropped.
    while (start <= text.size()) {
        // With no comma left, find returns npos, the largest size, and min turns it into the end
        // of the text; start then passes the size and the loop ends.
        std::size_t end = std::min(text.find(',', start), text.size());
        std::string piece = text.substr(start, end - start);
        if (DeveloperToolbarControlKinds::fromRawValue(piece))
            ids.push_back(piece);
        start = end + 1;
    }
    return ids;
}

bool isSelected(std::string_view stored, DeveloperToolbarControlKind kind) {
    return selectedSet(stored).count(DeveloperToolbarControlKinds::rawValue(kind)) > 0;
}

std::vector<DeveloperToolbarControlKind> visibleControls(std::string_view stored) {
    return inDisplayOrder(selectedSet(stored));
}

// Toggling siteInfo on an empty stored text starts from the defaults and gives
// "copyURL,capturePage,splitView".
std::string toggled(std::string_view stored, DeveloperToolbarControlKind kind) {
    auto ids = selectedSet(stored);
    auto id = DeveloperToolbarControlKinds::rawValue(kind);
    // erase returns the number removed, so 0 means the control was off and must be added.
    if (!ids.erase(id))
        ids.insert(id);
    auto kinds = inDisplayOrder(ids);
    // An empty text would read back as the default set, so turning off the last control has to
    // store "none".
    return kinds.empty() ? "none" : joined(kinds);
}

} // namespace orvane::DeveloperToolbarSelection
