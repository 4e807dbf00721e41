#pragma once

#include "models/TabMediaState.h"
#include "models/Uuid.h"

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>

#include <functional>

namespace orvane {
class MiniPlayerModel;
class MiniPlayerHostView;
class WebViewCoordinator;
} // namespace orvane

namespace orvane::views {

class MiniPlayerPlayPauseButton;
class MiniPlayerProgressBar;

// The mini player's surface: the tab's own live web view, the return
// snapshot over it while the return runs, a scrim and the controls that show
// while the pointer rests on it. Clicks never reach the page.
class FloatingMiniPlayerView : public Gtk::Overlay {
public:
    FloatingMiniPlayerView(MiniPlayerModel& miniPlayer, WebViewCoordinator& coordinator, const Uuid& tabID,
                           std::function<void(bool)> onScrubbingChanged);

    void update(const TabMediaState& state, bool hidesControls);
    bool isHovering() const { return isHovering_; }

private:
    void setHovering(bool hovering);
    void applyClasses();

    MiniPlayerModel& miniPlayer_;
    WebViewCoordinator& coordinator_;
    Uuid tabID_;
    MiniPlayerHostView* host_ = nullptr;
    Gtk::Picture snapshot_;
    Gtk::Box scrim_;
    Gtk::Box controls_{Gtk::Orientation::VERTICAL};
    Gtk::Box border_;
    MiniPlayerPlayPauseButton* playPause_ = nullptr;
    MiniPlayerProgressBar* progress_ = nullptr;
    const void* shownSnapshot_ = nullptr;
    bool isHovering_ = false;
    bool hidesControls_ = false;
};

} // namespace orvane::views
