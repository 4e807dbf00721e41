/*
 * Tracks which tab controls media and decides when that tab appears as a floating mini player.
 * Page reports enter through reportMedia, which stores the state per tab and lets chooseController
 * pick the controlling tab. Whether that tab floats is not stored but derived on demand from the
 * controller, the tabs on screen, and the dismissed and retained ids. Going back to a floating tab
 * takes two stages: interceptTabSwitch starts a return and waits for a snapshot, then
 * finishMiniPlayerReturn makes the switch. Signals from the store clear entries that a tab switch
 * or a forgotten tab has made stale.
 */
#include "stores/MiniPlayerModel.h"

#include <algorithm>
#include <cmath>

namespace orvane {

// shownTabID_ starts with the tab that is already active, so the first change signal has a correct
// previous tab to compare with.
MiniPlayerModel::MiniPlayerModel(BrowserStore& store)
    : mediaStates(), mediaControllerTabID(), dismissedMiniPlayerTabID(), retainedPausedMiniPlayerTabID(),
      miniPlayerReturn(), store_(store), shownTabID_(store.activeTabID()) {
    forgotten_ =
        store_.signalMediaStateForgotten().connect([this](const Uuid& tabID) { mediaStateForgotten(tabID); });
    activeTab_ = store_.activeTabID.signalChanged().connect([this] { activeTabChanged(); });
    // Any switch made meanwhile ends a return under way.
    switching_ =
        store_.signalSwitchingTab().connect([this] { pendingMiniPlayerReturnTabID_ = std::nullopt; });
}

void MiniPlayerModel::activeTabChanged() {
    // The signal does not carry the old tab, so the exchange stores the new id and yields the
    // previous one in a single step.
    const auto previousTabID = std::exchange(shownTabID_, store_.activeTabID());
    if (previousTabID == shownTabID_)
        return;
    // Showing the tab again lifts its dismissal.
    if (dismissedMiniPlayerTabID() && shownTabID_ == dismissedMiniPlayerTabID())
        dismissedMiniPlayerTabID.set(std::nullopt);
    // Dropped on each real change, so a summon can only stem from the latest switch.
    pendingMiniPlayerSummon_ = std::nullopt;
    // Leaving a tab is what can make it float. Going from playing tab A to B makes A float and
    // leaves a summon with A's last video frame. Going on from B to C leaves none, because the tab
    // just left is B and not the floating A.
    if (previousTabID) {
        auto floating = floatingMiniPlayerTab();
        if (floating && floating->id == *previousTabID) {
            auto state = mediaStates().find(*previousTabID);
            pendingMiniPlayerSummon_ = MiniPlayerSummonContext{
                state == mediaStates().end() ? std::nullopt : state->second.pageVideoFrame};
        }
    }
}

void MiniPlayerModel::mediaStateForgotten(const Uuid& tabID) {
    // The check avoids announcing a change when there is no entry to erase.
    if (mediaStates().contains(tabID))
        mediaStates.modify([&](auto& states) { states.erase(tabID); });
    // The dismissed and retained ids may stay behind, but without a controller no tab floats.
    if (mediaControllerTabID() == tabID)
        mediaControllerTabID.set(std::nullopt);
}

void MiniPlayerModel::reportMedia(const Uuid& tabID, const TabMediaState& state) {
    const auto& tabs = store_.tabs();
    // A late report for a tab that has left the store is dropped here, so it cannot bring back an
    // entry for that tab.
    if (std::none_of(tabs.begin(), tabs.end(), [&](const BrowserTab& tab) { return tab.id == tabID; }))
        return;
    const auto previous = mediaStates().find(tabID);
    const bool known = previous != mediaStates().end();
    // Copied out now because the map may change below, and chooseController needs to know how
    // things stood before this report.
    const bool wasPlaying = known && previous->second.isPlaying;
    if (state.hasMedia) {
        // A report without a video frame inherits the last known one, so beginMiniPlayerReturn
        // still has a target. A report without media erases the entry and the frame with it.
        TabMediaState kept = state;
        if (!kept.pageVideoFrame && known)
            kept.pageVideoFrame = previous->second.pageVideoFrame;
        // A playing page reports every second; an unchanged report stays quiet.
        if (!known || previous->second != kept)
            mediaStates.modify([&](auto& states) { states[tabID] = kept; });
    } else if (known) {
        mediaStates.modify([&](auto& states) { states.erase(tabID); });
    }
    // The state is stored first, so a listener on the controller that asks for
    // floatingMiniPlayerTab finds the new tab's entry in place.
    chooseController(tabID, state, wasPlaying);
}

void MiniPlayerModel::chooseController(const Uuid& tabID, const TabMediaState& state, bool wasPlaying) {
    // A playing page reports every second; unchanged fields stay quiet.
    auto assign = [](Published<std::optional<Uuid>, MiniPlayerModel>& field,
                     const std::optional<Uuid>& value) {
        if (field() != value)
            field.set(value);
    };
    auto& engine = store_.webCoordinator();
    if (state.isPlaying && state.isMiniPlayerEligible) {
        // Say A controls and B starts: B was not playing before, so it takes over. A's next report
        // finds A already playing and B still playing, and changes nothing. Once B pauses and
        // gives up control, A's next report takes it back.
        if (mediaControllerTabID() != tabID) {
            // Two pages playing at once both report every second: the one
            // that started last keeps the controller while it plays, or the
            // mini player would leave and come back with every report.
            if (wasPlaying && controllerPlays())
                return;
            if (auto previous = mediaControllerTabID())
                engine.detachMiniPlayerWebView(*previous);
            // Both ids describe the outgoing controller's mini player, so the new controller
            // starts neither hidden nor retained.
            assign(dismissedMiniPlayerTabID, std::nullopt);
            assign(retainedPausedMiniPlayerTabID, std::nullopt);
        }
        // The same controller playing on keeps a retention: a report the page
        // posted just before the mini player paused it would otherwise lift
        // it, and the pause would then close the mini player.
        assign(mediaControllerTabID, tabID);
        return;
    }
    // A report of any other tab never touches the controller.
    if (mediaControllerTabID() != tabID)
        return;
    // A paused mini player the user asked to keep stays up.
    if (state.hasMedia && !state.isPlaying && state.isMiniPlayerEligible &&
        retainedPausedMiniPlayerTabID() == tabID)
        return;
    // Reached when the controlling tab has no media left, is no longer eligible, or has paused
    // without being retained. It then gives up control together with its dismissal and retention.
    assign(mediaControllerTabID, std::nullopt);
    assign(dismissedMiniPlayerTabID, std::nullopt);
    assign(retainedPausedMiniPlayerTabID, std::nullopt);
    engine.detachMiniPlayerWebView(tabID);
}

bool MiniPlayerModel::controllerPlays() const {
    const auto controller = mediaControllerTabID();
    if (!controller)
        return false;
    auto state = mediaStates().find(*controller);
    return state != mediaStates().end() && state->second.isPlaying;
}

std::optional<BrowserTab> MiniPlayerModel::mediaControllerTab() const {
    const auto id = mediaControllerTabID();
    if (!id)
        return std::nullopt;
    // Searched on each call, so an id whose tab is no longer in the store yields nothing. The
    // result is a copy of the tab.
    for (const auto& tab : store_.tabs())
        if (tab.id == *id)
            return tab;
    return std::nullopt;
}

std::optional<BrowserTab> MiniPlayerModel::backgroundMediaControllerTab() const {
    auto tab = mediaControllerTab();
    // A tab on screen, either active or in a displayed split, shows its own video and so does not
    // count as background.
    if (!tab || tab->id == store_.activeTabID() || store_.displayedSplitTabIDs().contains(tab->id))
        return std::nullopt;
    return tab;
}

std::optional<BrowserTab> MiniPlayerModel::floatingMiniPlayerTab() const {
    auto tab = backgroundMediaControllerTab();
    if (!tab || tab->id == dismissedMiniPlayerTabID())
        return std::nullopt;
    const auto& states = mediaStates();
    auto state = states.find(tab->id);
    if (state == states.end() || !state->second.isMiniPlayerEligible)
        return std::nullopt;
    // A paused tab floats only while it is the retained one; a playing tab needs no retention.
    if (!state->second.isPlaying && retainedPausedMiniPlayerTabID() != tab->id)
        return std::nullopt;
    return tab;
}

std::optional<TabMediaState> MiniPlayerModel::floatingMiniPlayerState() const {
    auto tab = floatingMiniPlayerTab();
    if (!tab)
        return std::nullopt;
    const auto& states = mediaStates();
    auto state = states.find(tab->id);
    if (state == states.end())
        return std::nullopt;
    return state->second;
}

// True means the request has been taken over and the caller must not switch. While a return is
// published, a second request for its tab is swallowed, and a request for another tab cancels the
// return and goes ahead. With the tab switcher open, no new return starts.
bool MiniPlayerModel::interceptTabSwitch(const Uuid& tabID, AccessTime accessTime,
                                         bool tabSwitcherPresented) {
    if (!miniPlayerReturn() && !tabSwitcherPresented) {
        auto floating = floatingMiniPlayerTab();
        if (floating && floating->id == tabID) {
            beginMiniPlayerReturn(tabID, accessTime);
            return true;
        }
    }
    if (miniPlayerReturn()) {
        if (miniPlayerReturn()->tabID == tabID)
            return true;
        miniPlayerReturn.set(std::nullopt);
    }
    return false;
}

void MiniPlayerModel::beginMiniPlayerReturn(const Uuid& tabID, AccessTime accessTime) {
    // Must be set before the snapshot is requested, because the callback goes on only if this id
    // still matches.
    pendingMiniPlayerReturnTabID_ = tabID;
    // Keeps the tab floating should its video pause while the return runs.
    retainedPausedMiniPlayerTabID.set(tabID);
    std::optional<Rect> targetFrame;
    if (auto state = mediaStates().find(tabID); state != mediaStates().end())
        targetFrame = state->second.pageVideoFrame;
    const auto rememberedActiveTabID = store_.activeTabID();
    // The answer may come after this model is gone, so the callback tests the lifetime observer
    // before it touches a member. The active tab and the target frame are captured by value as
    // they were at the request.
    store_.webCoordinator().prepareMiniPlayerReturn(tabID, [this, alive = lifetime_.observer(), tabID,
                                                            accessTime, targetFrame,
                                                            rememberedActiveTabID](Image snapshot) {
        // Any switch made meanwhile cleared the pending return.
        if (!alive.isAlive() || store_.activeTabID() != rememberedActiveTabID ||
            pendingMiniPlayerReturnTabID_ != tabID)
            return;
        // The tab may have stopped floating in the meantime, or a return may already be published.
        // The request is then still honored, as a plain switch.
        auto floating = floatingMiniPlayerTab();
        if (!floating || floating->id != tabID || miniPlayerReturn()) {
            store_.performSwitchTab(tabID, accessTime);
            return;
        }
        // The access mode is kept as a flag, which finishMiniPlayerReturn turns back into an
        // AccessTime.
        miniPlayerReturn.set(MiniPlayerReturnContext{tabID, accessTime == AccessTime::update,
                                                     std::move(snapshot), targetFrame});
    });
}

void MiniPlayerModel::finishMiniPlayerReturn() {
    // A copy, so the values stay valid while the switch below runs. Without a published return the
    // call does nothing.
    auto context = miniPlayerReturn();
    if (!context)
        return;
    dismissedMiniPlayerTabID.set(std::nullopt);
    retainedPausedMiniPlayerTabID.set(std::nullopt);
    store_.performSwitchTab(context->tabID,
                            context->updatesAccessTime ? AccessTime::update : AccessTime::keep);
    // Cleared after the switch, so the return stays published until the tab has been switched to.
    miniPlayerReturn.set(std::nullopt);
}

// Marks the summon as used; otherwise it would stay until the active tab next changes.
void MiniPlayerModel::consumeMiniPlayerSummon() {
    pendingMiniPlayerSummon_ = std::nullopt;
}

void MiniPlayerModel::focusMediaTab() {
    const auto controller = mediaControllerTabID();
    if (!controller)
        return;
    // Lifting the dismissal first means that a playing background tab counts as floating again by
    // the time switchTab is called.
    dismissedMiniPlayerTabID.set(std::nullopt);
    retainedPausedMiniPlayerTabID.set(std::nullopt);
    store_.switchTab(*controller, AccessTime::update);
}

void MiniPlayerModel::toggleMiniPlayerPlayback() {
    const auto controller = mediaControllerTabID();
    if (!controller)
        return;
    // Pausing from the mini player keeps it up; the next playing report lifts this.
    retainedPausedMiniPlayerTabID.set(controller);
    store_.webCoordinator().toggleMediaPlayback(*controller);
}

void MiniPlayerModel::seekMediaBy(double offsetSeconds) {
    if (const auto controller = mediaControllerTabID())
        store_.webCoordinator().seekMediaBy(*controller, offsetSeconds);
}

void MiniPlayerModel::seekMediaTo(double seconds) {
    const auto controller = mediaControllerTabID();
    // NaN and infinities are dropped here. Other values, negative ones included, are passed on
    // unchanged.
    if (controller && std::isfinite(seconds))
        store_.webCoordinator().seekMediaTo(*controller, seconds);
}

// Playback goes on, and further playing reports from the same tab do not lift the dismissal. It
// ends when the tab is shown or focused, or when another tab takes control.
void MiniPlayerModel::minimizeMiniPlayer() {
    hideMiniPlayer(MediaPlayback::keep);
}

void MiniPlayerModel::dismissMiniPlayer() {
    hideMiniPlayer(MediaPlayback::pause);
}

void MiniPlayerModel::hideMiniPlayer(MediaPlayback playback) {
    const auto controller = mediaControllerTabID();
    if (!controller)
        return;
    if (playback == MediaPlayback::pause)
        store_.webCoordinator().pauseMediaPlayback(*controller);
    // The controller stays, so seeking and playing still reach the tab.
    dismissedMiniPlayerTabID.set(controller);
    // A dismissed tab must not stay retained: its next paused report then makes chooseController
    // release the controller.
    retainedPausedMiniPlayerTabID.set(std::nullopt);
    store_.webCoordinator().detachMiniPlayerWebView(*controller);
}

} // namespace orvane
