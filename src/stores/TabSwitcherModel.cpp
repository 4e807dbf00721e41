/*
 * Runs the Control-Tab cycle: the first step freezes a list of recently used tabs, later steps
 * move a highlight through it, and the tab is switched only when the cycle finishes or the overlay
 * hides. presentTabSwitcher turns the candidates into cards, shows the overlay at once or after a
 * delay, and asks for page images. followTabChanges keeps the frozen list in step with closed and
 * relabelled tabs. These paths share the cycling flag, the candidates and the selected id, which
 * hideTabSwitcher resets together.
 */
#include "stores/TabSwitcherModel.h"

#include "services/pages/TabSnapshotStore.h"
#include "stores/BrowserStore.h"
#include "stores/ItemFields.h"
#include "stores/MiniPlayerModel.h"
#include "stores/PageStateModel.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace orvane {

TabSwitcherModel::TabSwitcherModel(BrowserStore& store, const PageStateModel& pageState,
                                   MiniPlayerModel& miniPlayer)
    : isTabSwitcherPresented(false), tabSwitcherTabs(), tabSwitcherSelectedTabID(), tabSwitcherSnapshots(),
      store_(store), pageState_(pageState), miniPlayer_(miniPlayer) {
    tabsChanged_ = store.tabs.signalItemsChanged().connect(
        [this](const ItemChanges& changes) { followTabChanges(changes); });
}

TabSwitcherModel::~TabSwitcherModel() {
    tabSwitcherHideWorkItem_.cancel();
    tabSwitcherShowWorkItem_.cancel();
}

std::vector<BrowserTab> TabSwitcherModel::recentTabsForActiveSpace() const {
    const auto active = store_.activeTab();
    // Without an active tab there is no group to compare with, so scoping is off and active is not
    // dereferenced below.
    const bool scoped = store_.scopesControlTabToCurrentGroup() && active;
    const bool skipsPending = store_.ignoresPendingTabsWhenCycling();
    std::vector<BrowserTab> candidates;
    for (const auto& tab : store_.tabs()) {
        if (tab.spaceID != store_.activeSpaceID() || !tab.hasBeenActivated)
            continue;
        // With a favorite active only favorites are cycled, otherwise only the other tabs.
        if (scoped && tab.isFavorite != active->isFavorite)
            continue;
        if (skipsPending && isPendingTabForControlTab(tab))
            continue;
        candidates.push_back(tab);
    }
    // Most recent first, with equal times ordered by sortOrder. Tabs with times 5, 9, 5 and orders
    // 2, 0, 1 come out as second, third, first. Tabs equal in both keep the store's order, because
    // the sort is stable.
    std::stable_sort(candidates.begin(), candidates.end(), [](const BrowserTab& a, const BrowserTab& b) {
        if (a.lastAccessedAt != b.lastAccessedAt)
            return a.lastAccessedAt > b.lastAccessedAt;
        return a.sortOrder < b.sortOrder;
    });
    return candidates;
}

bool TabSwitcherModel::isPendingTabForControlTab(const BrowserTab& tab) const {
    // One reason is enough: no address, a page still loading, or no loaded web view.
    return !tab.url || pageState_.isLoading(tab.id) || !store_.webCoordinator().hasLoadedWebView(tab.id);
}

void TabSwitcherModel::switchTabInRecentOrder(int offset, SwitcherPreview preview) {
    // An empty list counts as no cycle, so a press after one that found no tabs collects them
    // again.
    const bool continues = isTabSwitcherCycling_ && !tabSwitcherCandidates_.empty();
    if (!continues) {
        isTabSwitcherCycling_ = true;
        tabSwitcherCandidates_ = recentTabsForActiveSpace();
    }
    // A new cycle retakes the image of the tab the user just left.
    const auto activeImage = continues ? ActiveCardImage::keep : ActiveCardImage::retake;
    const auto count = static_cast<long>(tabSwitcherCandidates_.size());
    if (count == 0)
        return;
    // A lone candidate leaves nowhere to step to, so the active tab is passed as the selection.
    if (count == 1) {
        presentTabSwitcher(tabSwitcherCandidates_, store_.activeTabID(), preview, activeImage);
        return;
    }
    // A running cycle steps on from its highlight. Otherwise the step starts from the tab the mini
    // player is waiting to return to, if there is one, and else from the active tab.
    std::optional<Uuid> current;
    if (continues && tabSwitcherSelectedTabID())
        current = tabSwitcherSelectedTabID();
    else if (miniPlayer_.pendingMiniPlayerReturnTabID())
        current = miniPlayer_.pendingMiniPlayerReturnTabID();
    else
        current = store_.activeTabID();

    // Stands when the starting tab is not a candidate, for example because it was left out as
    // pending: a forward step lands on the first candidate, a backward step on the last.
    long index = offset > 0 ? 0 : count - 1;
    if (current) {
        for (long i = 0; i < count; ++i) {
            if (tabSwitcherCandidates_[static_cast<std::size_t>(i)].id == *current) {
                // A C++ remainder takes the sign of the dividend, so count is added and the
                // remainder taken again to stay within 0 and count - 1. With 4 candidates, offset
                // -1 from 0 gives -1, then 3; offset 1 from 3 gives 0.
                index = ((i + offset) % count + count) % count;
                break;
            }
        }
    }
    presentTabSwitcher(tabSwitcherCandidates_, tabSwitcherCandidates_[static_cast<std::size_t>(index)].id,
                       preview, activeImage);
}

// The candidates are frozen for the cycle, but a tab closed meanwhile (Ctrl+W
// with Ctrl still held, a page closing its window) leaves them and its card,
// and a page's new title or icon reaches its card.
void TabSwitcherModel::followTabChanges(const ItemChanges& changes) {
    if (!isTabSwitcherCycling_ || tabSwitcherCandidates_.empty())
        return;
    // Changes to other fields, such as the access time or the sort order, are ignored, so the
    // cards keep their places during the cycle.
    constexpr RecordFields shownFields =
        fieldMask({TabField::title, TabField::faviconSymbol, TabField::faviconData});
    std::unordered_set<Uuid> closed;
    bool relabelled = false;
    for (const auto& change : changes) {
        if (change.kind == ItemChange::Kind::removed) {
            closed.insert(change.id);
            continue;
        }
        if (change.kind != ItemChange::Kind::changed || (change.fields & shownFields) == 0)
            continue;
        // The candidates are copies, so the shown fields have to be copied again from the store. A
        // tab that has gone from the store or is not in this cycle is passed over.
        const auto tab = store_.tab(change.id);
        auto candidate = std::find_if(tabSwitcherCandidates_.begin(), tabSwitcherCandidates_.end(),
                                      [&](const BrowserTab& other) { return other.id == change.id; });
        if (!tab || candidate == tabSwitcherCandidates_.end())
            continue;
        candidate->title = tab->title;
        candidate->faviconSymbol = tab->faviconSymbol;
        candidate->faviconData = tab->faviconData;
        relabelled = true;
    }
    auto isClosed = [&](const BrowserTab& tab) { return closed.contains(tab.id); };
    const bool closes = std::any_of(tabSwitcherCandidates_.begin(), tabSwitcherCandidates_.end(), isClosed);
    if (!closes && !relabelled)
        return;
    auto selected = tabSwitcherSelectedTabID();
    // Found before anything is erased, because the search for a new highlight starts from the
    // closed tab's old position.
    auto place = std::find_if(tabSwitcherCandidates_.begin(), tabSwitcherCandidates_.end(),
                              [&](const BrowserTab& tab) { return selected && tab.id == *selected; });
    // A closed highlight passes to the first open candidate from its place on.
    if (selected && closed.contains(*selected)) {
        auto next = std::find_if_not(place, tabSwitcherCandidates_.end(), isClosed);
        if (next == tabSwitcherCandidates_.end()) {
            // No open candidate follows, so the search goes backwards. A reverse iterator made
            // from place refers to the element before it. With A, B, C and the highlight on C,
            // closing C moves it to B; had B been highlighted and closed, the forward search would
            // have taken C.
            auto before =
                std::find_if_not(std::make_reverse_iterator(place), tabSwitcherCandidates_.rend(), isClosed);
            selected =
                before == tabSwitcherCandidates_.rend() ? std::nullopt : std::optional<Uuid>(before->id);
        } else {
            selected = next->id;
        }
    }
    std::erase_if(tabSwitcherCandidates_, isClosed);
    if (tabSwitcherCandidates_.empty()) {
        // The published selection still names a closed tab here, and hideTabSwitcher would ask the
        // store to switch to it.
        tabSwitcherSelectedTabID.set(std::nullopt);
        hideTabSwitcher();
        return;
    }
    const auto cards = tabSwitcherPreviewTabs(tabSwitcherCandidates_, selected);
    tabSwitcherTabs.set(cards);
    tabSwitcherSelectedTabID.set(selected);
    // A closed tab can bring a further candidate onto the cards, and that one may need an image. A
    // new title or icon does not.
    if (closes)
        prefetchTabSwitcherSnapshots(cards, ActiveCardImage::keep);
}

void TabSwitcherModel::finishTabSwitcherInteraction() {
    const auto highlighted = tabSwitcherSelectedTabID();
    const auto target = highlighted ? highlighted : store_.activeTabID();
    // When no switch is needed, a mini player return still pending for a different tab is
    // abandoned, since the cycle has settled on this one.
    if (highlighted && highlighted != store_.activeTabID())
        store_.switchTab(*highlighted, AccessTime::keep);
    else if (miniPlayer_.pendingMiniPlayerReturnTabID() &&
             miniPlayer_.pendingMiniPlayerReturnTabID() != target)
        miniPlayer_.abandonMiniPlayerReturn();
    // Cleared before hideTabSwitcher, which would otherwise commit and stamp the highlight a
    // second time.
    isTabSwitcherCycling_ = false;
    if (target)
        store_.stampLastAccess(*target);
    // A release within the 0.18 s delay finds the show still pending. Hiding cancels it, so a
    // quick switch shows no overlay.
    if (tabSwitcherShowWorkItem_.isPending() || isTabSwitcherPresented())
        hideTabSwitcher();
}

void TabSwitcherModel::cancelTabSwitcherInteraction() {
    if (!isTabSwitcherCycling_)
        return;
    // With the active tab highlighted, the finish below has no switch to make.
    tabSwitcherSelectedTabID.set(store_.activeTabID());
    finishTabSwitcherInteraction();
}

void TabSwitcherModel::presentTabSwitcher(const std::optional<std::vector<BrowserTab>>& candidates,
                                          const std::optional<Uuid>& selectedTabID, SwitcherPreview preview,
                                          ActiveCardImage activeImage) {
    const bool autoHide = preview == SwitcherPreview::hidesItself;
    const auto selected = selectedTabID ? selectedTabID : store_.activeTabID();
    const auto list = candidates ? *candidates : recentTabsForActiveSpace();
    const auto cards = tabSwitcherPreviewTabs(list, selected);
    if (cards.empty()) {
        hideTabSwitcher();
        return;
    }
    // The timer of an earlier self-hiding showing would cut this one short.
    tabSwitcherHideWorkItem_.cancel();
    tabSwitcherTabs.set(cards);
    tabSwitcherSelectedTabID.set(selected ? selected : std::optional<Uuid>(cards.front().id));
    prefetchTabSwitcherSnapshots(cards, activeImage);

    if (!isTabSwitcherPresented() && !autoHide) {
        // A delayed show already pending keeps its time, so fast presses do not push it back.
        if (!tabSwitcherShowWorkItem_.isPending()) {
            // Presses at 0 and 0.1 s bring up the overlay at 0.18 s, with the card of the second
            // press highlighted.
            tabSwitcherShowWorkItem_ =
                store_.scheduler().schedule(tabSwitcherShowDelay, [this, alive = lifetime_.observer()] {
                    if (!alive.isAlive())
                        return;
                    tabSwitcherShowWorkItem_ = {};
                    isTabSwitcherPresented.set(true);
                });
        }
        return;
    }
    tabSwitcherShowWorkItem_.cancel();
    tabSwitcherShowWorkItem_ = {};
    isTabSwitcherPresented.set(true);
    if (autoHide) {
        // Hiding also commits the highlight, so a cycle shown this way switches tabs 1.25 s after
        // its last press, with no release needed.
        tabSwitcherHideWorkItem_ =
            store_.scheduler().schedule(tabSwitcherAutoHideDelay, [this, alive = lifetime_.observer()] {
                if (alive.isAlive())
                    hideTabSwitcher();
            });
    }
}

void TabSwitcherModel::hideTabSwitcher() {
    tabSwitcherHideWorkItem_.cancel();
    tabSwitcherHideWorkItem_ = {};
    tabSwitcherShowWorkItem_.cancel();
    tabSwitcherShowWorkItem_ = {};
    // The flag is still set when no finish came first, as with the auto-hide, so the highlighted
    // tab is committed and stamped here.
    if (isTabSwitcherCycling_) {
        const auto highlighted = tabSwitcherSelectedTabID();
        if (highlighted && highlighted != store_.activeTabID())
            store_.switchTab(*highlighted, AccessTime::keep);
        if (store_.activeTabID())
            store_.stampLastAccess(*store_.activeTabID());
    }
    isTabSwitcherCycling_ = false;
    isTabSwitcherPresented.set(false);
    // The images stay in tabSwitcherSnapshots, so the next cycle can reuse those of tabs still on
    // its cards.
    tabSwitcherCandidates_.clear();
    tabSwitcherSelectedTabID.set(std::nullopt);
}

std::vector<BrowserTab> TabSwitcherModel::tabSwitcherPreviewTabs(const std::vector<BrowserTab>& list,
                                                                 const std::optional<Uuid>& selectedTabID) {
    std::vector<BrowserTab> cards(
        list.begin(), list.begin() + static_cast<long>(std::min(list.size(), tabSwitcherMaximumCards)));
    if (!selectedTabID)
        return cards;
    auto isSelected = [&](const BrowserTab& tab) { return tab.id == *selectedTabID; };
    if (std::any_of(cards.begin(), cards.end(), isSelected))
        return cards;
    // A highlight beyond the card limit takes the last card: with 14 candidates and the twelfth
    // selected, the cards are 1 to 9 and then 12. An empty list finds nothing, so back() is not
    // reached on an empty vector.
    auto found = std::find_if(list.begin(), list.end(), isSelected);
    if (found != list.end())
        cards.back() = *found;
    return cards;
}

void TabSwitcherModel::prefetchTabSwitcherSnapshots(const std::vector<BrowserTab>& cards,
                                                    ActiveCardImage activeImage) {
    // Done once per model and not for a private window. The ids kept are those of all the store's
    // tabs, not just the cards, since a later cycle may show others.
    if (!store_.isPrivate() && !hasPrunedPersistedTabSnapshots_) {
        hasPrunedPersistedTabSnapshots_ = true;
        std::unordered_set<Uuid> keeping;
        for (const auto& tab : store_.tabs())
            keeping.insert(tab.id);
        store_.tabSnapshotStore().prune(keeping);
    }
    std::unordered_set<Uuid> cardIDs;
    for (const auto& card : cards)
        cardIDs.insert(card.id);
    // Looked up first, so the published map is modified only when an image really has to go. This
    // also limits the held images to the current cards.
    const bool dropsImages = std::any_of(tabSwitcherSnapshots().begin(), tabSwitcherSnapshots().end(),
                                         [&](const auto& entry) { return !cardIDs.contains(entry.first); });
    if (dropsImages) {
        tabSwitcherSnapshots.modify([&](std::unordered_map<Uuid, Image>& images) {
            std::erase_if(images, [&](const auto& entry) { return !cardIDs.contains(entry.first); });
        });
    }

    for (const auto& card : cards) {
        const bool hasImage = tabSwitcherSnapshots().contains(card.id);
        // A held image is used again, except the active tab's at the start of a cycle: that page
        // may have changed while the user was on it.
        if (hasImage && !(activeImage == ActiveCardImage::retake && store_.activeTabID() == card.id))
            continue;
        // The engine answers at once with no image when the tab has no live view or empty bounds.
        store_.webCoordinator().snapshotImage(
            card.id, tabSwitcherSnapshotWidth, [this, alive = lifetime_.observer(), card](Image image) {
                if (!alive.isAlive())
                    return;
                if (image) {
                    tabSwitcherSnapshots.modify(
                        [&](std::unordered_map<Uuid, Image>& images) { images[card.id] = image; });
                    // Images of a private window are held in memory and not handed to the snapshot
                    // store.
                    if (!store_.isPrivate())
                        store_.tabSnapshotStore().persist(image.get(), card.id, card.url);
                    return;
                }
                // A failed retake leaves the older image on its card; only a card without one
                // turns to the fallback.
                if (!tabSwitcherSnapshots().contains(card.id))
                    loadFallbackTabSwitcherSnapshot(card);
            });
    }
}

void TabSwitcherModel::loadFallbackTabSwitcherSnapshot(const BrowserTab& tab) {
    // An image from wakeSnapshot is at hand and shown directly. The snapshot store is asked only
    // without one, and not for a private window.
    if (auto wake = store_.webCoordinator().wakeSnapshot(tab.id)) {
        tabSwitcherSnapshots.modify([&](std::unordered_map<Uuid, Image>& images) { images[tab.id] = wake; });
        return;
    }
    if (store_.isPrivate())
        return;
    store_.tabSnapshotStore().loadSnapshot(
        tab.id, [this, alive = lifetime_.observer(), id = tab.id](Image image) {
            // A live snapshot that arrived meanwhile wins.
            if (!alive.isAlive() || !image || tabSwitcherSnapshots().contains(id))
                return;
            tabSwitcherSnapshots.modify([&](std::unordered_map<Uuid, Image>& images) { images[id] = image; });
        });
}

} // namespace orvane
