#include "stores/HoveredLinkModel.h"

#include "stores/BrowserStore.h"

namespace orvane {

HoveredLinkModel::HoveredLinkModel(BrowserStore& store) : store_(store) {
    // The page that reported the link is no longer the one shown.
    switchingTab_ = store.signalSwitchingTab().connect([this] { clearHoveredLink(); });
    spaceChanged_ = store.activeSpaceID.signalChanged().connect([this] { clearHoveredLink(); });
    // A closed pane's page never reports that the pointer left its link.
    splitChanged_ = store.splitTabIDs.signalChanged().connect([this] {
        if (reporter_ && !shown(*reporter_))
            clearHoveredLink();
    });
}

bool HoveredLinkModel::shown(const Uuid& tabID) const {
    return store_.activeTabID() == tabID || store_.displayedSplitTabIDs().contains(tabID);
}

void HoveredLinkModel::updateHoveredLink(const Uuid& tabID, const std::optional<std::string>& href) {
    if (!shown(tabID))
        return;
    reporter_ = href ? std::optional<Uuid>(tabID) : std::nullopt;
    if (hoveredLinkHref() != href)
        hoveredLinkHref.set(href);
}

void HoveredLinkModel::clearHoveredLink() {
    reporter_.reset();
    if (hoveredLinkHref())
        hoveredLinkHref.set(std::nullopt);
}

} // namespace orvane
