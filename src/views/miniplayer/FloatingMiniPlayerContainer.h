#pragma once

#include "models/BrowserTab.h"
#include "models/MiniPlayerLayout.h"
#include "models/MiniPlayerProgress.h"
#include "models/MiniPlayerResizeEdge.h"
#include "models/MiniPlayerSummonContext.h"
#include "models/TabMediaState.h"
#include "platform/ScopedConnection.h"
#include "platform/ScopedTickCallback.h"

#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>

#include <array>
#include <functional>
#include <optional>

namespace orvane {
class MiniPlayerModel;
class WebViewCoordinator;
} // namespace orvane

namespace orvane::views {

class FloatingMiniPlayerView;
class MiniPlayerResizeHandle;

// Lays the floating mini player over the page area, whose coordinates it
// uses (top-left origin): keeps it inside the area, moves it by a drag on its
// surface, resizes it from its edges and corners, grows it out of the page's
// video frame when it appears and flies it back onto that frame on a return.
// Only the player itself takes the pointer; the rest of the area lets it through.
class FloatingMiniPlayerContainer : public Gtk::Widget {
public:
    // `origin` and `expandedSize` belong to the window, which keeps them for its lifetime.
    FloatingMiniPlayerContainer(MiniPlayerModel& miniPlayer, WebViewCoordinator& coordinator,
                                const BrowserTab& tab, const TabMediaState& state,
                                std::optional<Point>& origin, MiniPlayerLayout::Size& expandedSize);
    ~FloatingMiniPlayerContainer() override;

    const Uuid& tabID() const { return tab_.id; }
    // Re-reads the tab's state and the store's return.
    void update(const BrowserTab& tab, const TabMediaState& state);

    MiniPlayerLayout::Size currentSize() const;
    Point currentOrigin() const;
    Rect restingFrame() const;
    bool isSummoning() const { return isSummoning_; }
    bool isReturning() const { return isReturning_; }
    bool hidesControls() const { return isSummoning_ || isReturning_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    bool contains_vfunc(double x, double y) const override;

private:
    void release();
    void clampLayout();
    void settleSummonIfNeeded();
    void startReturn();
    std::optional<MiniPlayerLayout::MorphTarget> morphTarget() const;
    Rect drawnFrame() const;
    void animateMorph(double to, MiniPlayerSpring spring, std::function<void()> completion);
    void stopMorph();
    void dragBegan(double x, double y);
    void dragUpdated(double dx, double dy);
    void dragEnded();

    MiniPlayerModel& miniPlayer_;
    WebViewCoordinator& coordinator_;
    BrowserTab tab_;
    TabMediaState state_;
    std::optional<Point>& origin_;
    MiniPlayerLayout::Size& expandedSize_;
    MiniPlayerLayout::Size availableSize_;
    bool hasLaidOut_ = false;

    std::optional<Point> dragStartOrigin_;
    std::optional<Point> resizeStartOrigin_;
    std::optional<MiniPlayerLayout::Size> resizeStartSize_;
    std::optional<MiniPlayerResizeEdge> draggedEdge_;
    bool isMoveDrag_ = false;
    bool isProgressScrubbing_ = false;
    std::optional<MiniPlayerSummonContext> summon_;
    bool isSummoning_ = false;
    bool isReturning_ = false;

    // 1 at the resting frame, 0 on the morph target.
    double morphProgress_ = 1;
    double morphFrom_ = 1;
    double morphTo_ = 1;
    MiniPlayerSpring morphSpring_;
    std::function<void()> morphCompletion_;
    gint64 morphStart_ = 0;
    ScopedTickCallback morphTick_;
    ScopedConnection pendingSettle_;

    FloatingMiniPlayerView* player_ = nullptr;
    std::array<MiniPlayerResizeHandle*, 8> handles_{};
    Glib::RefPtr<Gtk::GestureDrag> drag_;
};

} // namespace orvane::views
