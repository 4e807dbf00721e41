#pragma once

#include "platform/ScopedSignalHandler.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>
#include <gtkmm/picture.h>

#include <string>
#include <vector>

namespace orvane::views {

// The window's close, minimise and maximise buttons for one side of the
// sidebar header, as the desktop's decoration layout ("gtk-decoration-layout")
// puts them there: the part before the colon at the start, after it at the
// end. Three buttons fit in 70 x 24; a side without buttons takes no room. The
// live buttons show only while the sidebar is fully revealed and no Space
// swipe suppresses them; part-way, or on a sliding page, a picture of them shows.
// The buttons are the program's own, drawn with its line icons: GTK's own
// controls load the icon theme's SVGs, and with them an SVG renderer of
// several megabytes, for three 12-pixel icons.
class WindowControlsView : public Gtk::Overlay {
public:
    static constexpr double fullyRevealed = 0.9999;
    static constexpr double hiddenBelow = 0.0001;

    // Live: the buttons themselves; otherwise only the picture slot.
    explicit WindowControlsView(bool isLive, Gtk::PackType side = Gtk::PackType::START);
    ~WindowControlsView() override;

    void setRevealProgress(double progress);
    void setSuppressed(bool suppressed);
    // Shows the given picture of the live buttons in place of them.
    void showPicture(const Glib::RefPtr<Gdk::Paintable>& picture);
    // A frozen picture of the live buttons as they are drawn now.
    Glib::RefPtr<Gdk::Paintable> capturePicture();

    bool areLiveControlsShown() const;
    bool isPictureShown() const { return picture_.get_visible(); }
    Gtk::Box* liveControls() { return live_; }
    // The side's buttons in the desktop's current layout, e.g. {"close", "minimize"}.
    static std::vector<std::string> buttonsOnSide(const std::string& decorationLayout, Gtk::PackType side);

private:
    void apply();
    void fitToLayout();
    GtkWindow* window();
    void followWindow();
    void showMaximized();

    Gtk::Box* live_ = nullptr;
    Gtk::Button* maximize_ = nullptr;
    Gtk::Box slot_;
    Gtk::Picture picture_;
    double progress_ = 1;
    bool suppressed_ = false;
    Gtk::PackType side_;
    sigc::connection layoutChanged_;
    ScopedSignalHandler maximizedChanged_;
};

} // namespace orvane::views
