#pragma once

#include "models/BrowserTab.h"
#include "models/MiniPlayerReturnContext.h"
#include "models/MiniPlayerSummonContext.h"
#include "models/TabMediaState.h"
#include "models/Uuid.h"
#include "platform/LifetimeToken.h"
#include "platform/ScopedConnection.h"
#include "stores/BrowserStore.h"
#include "stores/Published.h"

#include <optional>
#include <unordered_map>

namespace orvane {

// The floating mini player of one window: which tab's media it controls,
// whether the user closed or paused it, and its animated summons and returns
// to the tab. It keeps the pages' media reports, time and frame included, as
// the engine tells them; the switches it makes go through the store. Main
// loop only.
class MiniPlayerModel {
public:
    explicit MiniPlayerModel(BrowserStore& store);
    MiniPlayerModel(const MiniPlayerModel&) = delete;
    MiniPlayerModel& operator=(const MiniPlayerModel&) = delete;

    // The last media report of each open tab whose page has media.
    Published<std::unordered_map<Uuid, TabMediaState>, MiniPlayerModel> mediaStates;
    // A page's media report: kept while the page has media (a report without
    // a frame keeps the last one); an eligible video that starts playing
    // makes its tab the controller (one playing on takes it only from a
    // controller that does not play), the controller stopping ends it. A
    // closed tab's is dropped.
    void reportMedia(const Uuid& tabID, const TabMediaState& state);

    // The tab that last reported eligible playing video.
    Published<std::optional<Uuid>, MiniPlayerModel> mediaControllerTabID;
    // The tab whose mini player the user closed.
    Published<std::optional<Uuid>, MiniPlayerModel> dismissedMiniPlayerTabID;
    // The tab whose mini player stays while paused.
    Published<std::optional<Uuid>, MiniPlayerModel> retainedPausedMiniPlayerTabID;
    // The animated return from the mini player to its tab.
    Published<std::optional<MiniPlayerReturnContext>, MiniPlayerModel> miniPlayerReturn;

    std::optional<BrowserTab> mediaControllerTab() const;
    // The controller while neither the active tab nor a displayed split pane.
    std::optional<BrowserTab> backgroundMediaControllerTab() const;
    // The one tab whose video floats: off screen, eligible, playing or kept paused, not dismissed.
    std::optional<BrowserTab> floatingMiniPlayerTab() const;
    std::optional<TabMediaState> floatingMiniPlayerState() const;
    const std::optional<MiniPlayerSummonContext>& pendingMiniPlayerSummon() const {
        return pendingMiniPlayerSummon_;
    }
    const std::optional<Uuid>& pendingMiniPlayerReturnTabID() const { return pendingMiniPlayerReturnTabID_; }
    // A Control-Tab cycle ended on another tab: the return under way is dropped.
    void abandonMiniPlayerReturn() { pendingMiniPlayerReturnTabID_ = std::nullopt; }

    // A switch to the floating tab flies its video back onto the page
    // instead, unless a tab switcher is up; true when the switch is taken
    // (or is already under way as a return).
    bool interceptTabSwitch(const Uuid& tabID, AccessTime accessTime, bool tabSwitcherPresented);
    // The animated return: a snapshot first, then the container flies it onto the page.
    void beginMiniPlayerReturn(const Uuid& tabID, AccessTime accessTime);
    void finishMiniPlayerReturn();
    void consumeMiniPlayerSummon();
    // The mini player's controls; each acts on the media controller, nothing without one.
    void focusMediaTab();
    void toggleMiniPlayerPlayback();
    void seekMediaBy(double offsetSeconds);
    void seekMediaTo(double seconds); // a time that is not finite does nothing
    void minimizeMiniPlayer();        // hides it; the media plays on
    void dismissMiniPlayer();         // pauses the media, then hides it

private:
    void chooseController(const Uuid& tabID, const TabMediaState& state, bool wasPlaying);
    bool controllerPlays() const;
    void mediaStateForgotten(const Uuid& tabID);
    void activeTabChanged();
    enum class MediaPlayback { pause, keep };
    void hideMiniPlayer(MediaPlayback playback);

    BrowserStore& store_;
    std::optional<MiniPlayerSummonContext> pendingMiniPlayerSummon_;
    std::optional<Uuid> pendingMiniPlayerReturnTabID_;
    std::optional<Uuid> shownTabID_; // the active tab as last seen
    ScopedConnection forgotten_, activeTab_, switching_;
    LifetimeToken lifetime_;
};

} // namespace orvane
