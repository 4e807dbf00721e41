#pragma once

#include "models/BrowserTab.h"
#include "models/Uuid.h"
#include "platform/Image.h"
#include "platform/LifetimeToken.h"
#include "platform/Scheduler.h"
#include "platform/ScopedConnection.h"
#include "stores/ItemChanges.h"
#include "stores/Published.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace orvane {

class BrowserStore;
class MiniPlayerModel;
class PageStateModel;

// Whether the Control-Tab overlay stays up until Control is released.
enum class SwitcherPreview { keepsOpen, hidesItself };

// The Control-Tab cycle of one window and the switcher overlay it shows:
// the cards of the Space's tabs in most recently used order, the highlighted
// one and the page images of the cards. The switch itself is the store's.
// Main loop only.
class TabSwitcherModel {
public:
    static constexpr Seconds tabSwitcherShowDelay{0.18};
    static constexpr Seconds tabSwitcherAutoHideDelay{1.25};
    static constexpr std::size_t tabSwitcherMaximumCards = 10;
    static constexpr double tabSwitcherSnapshotWidth = 320;

    TabSwitcherModel(BrowserStore& store, const PageStateModel& pageState, MiniPlayerModel& miniPlayer);
    ~TabSwitcherModel();
    TabSwitcherModel(const TabSwitcherModel&) = delete;
    TabSwitcherModel& operator=(const TabSwitcherModel&) = delete;

    Published<bool, TabSwitcherModel> isTabSwitcherPresented;
    Published<std::vector<BrowserTab>, TabSwitcherModel> tabSwitcherTabs;
    Published<std::optional<Uuid>, TabSwitcherModel> tabSwitcherSelectedTabID;
    Published<std::unordered_map<Uuid, Image>, TabSwitcherModel> tabSwitcherSnapshots;

    void switchTabInRecentOrder(int offset, SwitcherPreview preview);
    void switchToNextRecentTab(SwitcherPreview preview = SwitcherPreview::keepsOpen) {
        switchTabInRecentOrder(1, preview);
    }
    void switchToPreviousRecentTab(SwitcherPreview preview = SwitcherPreview::keepsOpen) {
        switchTabInRecentOrder(-1, preview);
    }
    // Control released: commits the highlighted card.
    void finishTabSwitcherInteraction();
    // Escape while Control is held: the cycle ends on the tab it started from.
    void cancelTabSwitcherInteraction();
    std::vector<BrowserTab> recentTabsForActiveSpace() const;
    bool isPendingTabForControlTab(const BrowserTab& tab) const;
    void hideTabSwitcher();
    static std::vector<BrowserTab> tabSwitcherPreviewTabs(const std::vector<BrowserTab>& list,
                                                          const std::optional<Uuid>& selectedTabID);
    void loadFallbackTabSwitcherSnapshot(const BrowserTab& tab);
    bool isTabSwitcherCycling() const { return isTabSwitcherCycling_; }

private:
    // Whether the active tab's card image is taken again though one is held.
    enum class ActiveCardImage { retake, keep };
    // Empty candidates: the recent tabs; empty selection: the active tab.
    void presentTabSwitcher(const std::optional<std::vector<BrowserTab>>& candidates,
                            const std::optional<Uuid>& selectedTabID, SwitcherPreview preview,
                            ActiveCardImage activeImage);
    void prefetchTabSwitcherSnapshots(const std::vector<BrowserTab>& cards, ActiveCardImage activeImage);
    void followTabChanges(const ItemChanges& changes);

    BrowserStore& store_;
    const PageStateModel& pageState_;
    MiniPlayerModel& miniPlayer_;
    ScheduledTask tabSwitcherHideWorkItem_;
    ScheduledTask tabSwitcherShowWorkItem_;
    std::vector<BrowserTab> tabSwitcherCandidates_;
    bool isTabSwitcherCycling_ = false;
    bool hasPrunedPersistedTabSnapshots_ = false;
    ScopedConnection tabsChanged_;
    LifetimeToken lifetime_;
};

} // namespace orvane
