#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>
#include <gtkmm/windowcontrols.h>

namespace orvane::views {

// The window's close, minimise and maximise buttons in the sidebar header's
// 70 x 24 slot, in the order of the user's decoration layout. The live
// buttons show only while the sidebar is fully revealed and no Space swipe
// suppresses them; part-way, or on a sliding page, a picture of them shows.
class WindowControlsView : public Gtk::Overlay {
public:
    static constexpr double fullyRevealed = 0.9999;
    static constexpr double hiddenBelow = 0.0001;

    // Live: the buttons themselves; otherwise only the picture slot.
    explicit WindowControlsView(bool isLive);

    void setRevealProgress(double progress);
    void setSuppressed(bool suppressed);
    // Shows the given picture of the live buttons in place of them.
    void showPicture(const Glib::RefPtr<Gdk::Paintable>& picture);
    // A frozen picture of the live buttons as they are drawn now.
    Glib::RefPtr<Gdk::Paintable> capturePicture();

    bool areLiveControlsShown() const;
    bool isPictureShown() const { return picture_.get_visible(); }
    Gtk::WindowControls* liveControls() { return live_; }

private:
    void apply();

    Gtk::WindowControls* live_ = nullptr;
    Gtk::Box slot_;
    Gtk::Picture picture_;
    double progress_ = 1;
    bool suppressed_ = false;
};

} // namespace orvane::views
