#pragma once

#include "models/Uuid.h"
#include "platform/ScopedConnection.h"
#include "stores/Published.h"

#include <optional>
#include <string>

namespace orvane {

class BrowserStore;

// The link under the pointer in a page the window shows, whose address the
// window's pill tells: set by the pages' reports, cleared by a tab switch or
// a change of Space, or the page's pane leaving the split. Main loop only.
class HoveredLinkModel {
public:
    explicit HoveredLinkModel(BrowserStore& store);
    HoveredLinkModel(const HoveredLinkModel&) = delete;
    HoveredLinkModel& operator=(const HoveredLinkModel&) = delete;

    Published<std::optional<std::string>, HoveredLinkModel> hoveredLinkHref;

    // A page's report (none: the pointer left the link, or a load started);
    // a page the window does not show is not heard. Publishes changes only.
    void updateHoveredLink(const Uuid& tabID, const std::optional<std::string>& href);
    void clearHoveredLink();

private:
    bool shown(const Uuid& tabID) const;

    BrowserStore& store_;
    std::optional<Uuid> reporter_;
    ScopedConnection switchingTab_, spaceChanged_, splitChanged_;
};

} // namespace orvane
