#pragma once

#include "platform/ScopedTickCallback.h"

#include <gtkmm/widget.h>

#include <functional>

namespace orvane::views {

class FloatingMiniPlayerContainer;

// The window's layer of the floating mini player. It fills the window and
// takes the pointer only where the player is; it brings the player in and
// out with a fade combined with a scale from 0.98 about its bottom-leading
// corner. A leaving layer takes no input and calls nothing on the store.
class FloatingMiniPlayerLayer : public Gtk::Widget {
public:
    static constexpr double hiddenScale = 0.98;
    static constexpr double transitionSeconds = 0.2;

    explicit FloatingMiniPlayerLayer(FloatingMiniPlayerContainer& container);
    ~FloatingMiniPlayerLayer() override;

    FloatingMiniPlayerContainer& container() { return *container_; }
    // 0 out of sight, 1 fully in.
    double presence() const { return presence_; }
    bool isLeaving() const { return isLeaving_; }
    // Fades the layer out; `gone` runs once it is out of sight (at once
    // without animations), and the owner then removes it.
    void leave(std::function<void()> gone);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    bool contains_vfunc(double x, double y) const override;

private:
    void animateTo(double target);

    FloatingMiniPlayerContainer* container_;
    double presence_ = 0;
    double from_ = 0;
    double target_ = 1;
    gint64 start_ = 0;
    ScopedTickCallback tick_;
    bool isLeaving_ = false;
    std::function<void()> gone_;
};

} // namespace orvane::views
