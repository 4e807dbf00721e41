#include "stores/HoveredLinkModel.h"

#include "stores/BrowserStore.h"

namespace orvane {

HoveredLinkModel::HoveredLinkModel(BrowserStore& store) : store_(store) {
    // The page that reported the link is no longer the one shown.
    switchingTab_ = store.signalSwitchingTab().connect([this] { clearHoveredLink(); });
    spaceChanged_ = store.activeSpaceID.signalChanged().connect([this] { clearHoveredLink(); });
}

void HoveredLinkModel::updateHoveredLink(const Uuid& tabID, const std::optional<std::string>& href) {
    if (store_.activeTabID() != tabID && !store_.displayedSplitTabIDs().contains(tabID))
        return;
    if (hoveredLinkHref() != href)
        hoveredLinkHref.set(href);
}

void HoveredLinkModel::clearHoveredLink() {
    if (hoveredLinkHref())
        hoveredLinkHref.set(std::nullopt);
}

} // namespace orvane
