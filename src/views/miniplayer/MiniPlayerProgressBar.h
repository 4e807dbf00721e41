#pragma once

#include "platform/ScopedTickCallback.h"

#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>

#include <functional>
#include <optional>

namespace orvane::views {

// The mini player's seek bar: a fill over a track, clicked or dragged
// anywhere to seek. It talks out only through its two callbacks.
class MiniPlayerProgressBar : public Gtk::Widget {
public:
    MiniPlayerProgressBar(std::function<void(double)> onSeek, std::function<void(bool)> onScrubbingChanged);
    ~MiniPlayerProgressBar() override;

    void update(double currentTime, double duration);

    double progress() const;
    bool isScrubbing() const { return isScrubbing_; }
    // Maps x (from the leading edge) on a bar of that width to a time and seeks there.
    void seek(double x, double width);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_unmap() override;

private:
    void setHovering(bool hovering);
    void dragChanged(double x);
    void dragEnded(double x);

    std::function<void(double)> onSeek_;
    std::function<void(bool)> onScrubbingChanged_;
    double currentTime_ = 0;
    double duration_ = 0;
    bool hasShown_ = false;
    bool isHovering_ = false;
    bool isScrubbing_ = false;
    std::optional<double> scrubbedTime_;
    double dragStartX_ = 0;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    // The track's height eases between 5 and 7 over 0.1 s.
    double barHeight_ = 5;
    double barHeightFrom_ = 5;
    gint64 barAnimationStart_ = 0;
    ScopedTickCallback barTick_;
};

} // namespace orvane::views
