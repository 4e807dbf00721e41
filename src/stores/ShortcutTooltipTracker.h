#pragma once

#include "platform/LifetimeToken.h"
#include "platform/Scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// When shortcut tooltips appear and go, without the drawing: the pointer
// rests on a decorated control for 0.7 s and its tooltip shows; a click, key
// press or scroll while it shows holds it back until the pointer leaves the
// control and comes back.
class ShortcutTooltipTracker {
public:
    using AnchorID = std::uint64_t;
    struct Content {
        std::string title;
        std::vector<std::string> keys;
    };
    static constexpr Seconds showDelay{0.7};

    struct Presenter {
        // Shows the tooltip for the anchor; false when its window is gone or hidden.
        std::function<bool(AnchorID, const Content&)> show;
        std::function<void()> hide;
    };

    ShortcutTooltipTracker(std::shared_ptr<Scheduler> scheduler, Presenter presenter);
    ~ShortcutTooltipTracker();

    // The anchor under the pointer after a move (none: off every anchor). The
    // content is asked for only when the tooltip is about to show.
    void pointerMoved(std::optional<AnchorID> hit, std::function<Content()> content = {});
    // A mouse button, key or scroll anywhere; acts only while a tooltip shows.
    void userInteracted();
    // The anchor left its window.
    void anchorRemoved(AnchorID anchor);

    std::optional<AnchorID> hoveredAnchor() const { return hoveredAnchor_; }
    std::optional<AnchorID> shownAnchor() const { return isShown_ ? anchorView_ : std::nullopt; }
    bool isWaiting() const { return pendingShow_.isPending(); }

private:
    void dismiss(AnchorID anchor);
    void schedule(AnchorID anchor, std::function<Content()> content);
    void hidePanel();

    std::shared_ptr<Scheduler> scheduler_;
    Presenter presenter_;
    std::optional<AnchorID> hoveredAnchor_;
    std::optional<AnchorID> anchorView_;
    ScheduledTask pendingShow_;
    bool isShown_ = false;
    LifetimeToken lifetime_;
};

} // namespace orvane
