#pragma once

#include "models/MiniPlayerProgress.h"
#include "platform/ScopedTickCallback.h"

#include <gtkmm/button.h>

#include <functional>

namespace orvane::views {

// Two bars while playing, a triangle while paused; the glyphs cross-fade and
// scale between 1 and 0.72 on a spring whenever the reported state flips.
class MiniPlayerPlayPauseButton : public Gtk::Button {
public:
    explicit MiniPlayerPlayPauseButton(std::function<void()> action);
    ~MiniPlayerPlayPauseButton() override;

    void setPlaying(bool isPlaying);
    bool isPlaying() const { return isPlaying_; }

private:
    class Glyph;

    bool isPlaying_ = true;
    // 1 shows the pause bars, 0 the play triangle.
    double pauseShare_ = 1;
    double shareFrom_ = 1;
    gint64 animationStart_ = 0;
    ScopedTickCallback tick_;
    MiniPlayerSpring spring_{0.3, 0.78};
    Glyph* glyph_ = nullptr;
};

} // namespace orvane::views
