#pragma once

#include <cairo.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <chrono>

namespace orvane::views {

// Where the window draws with GTK's cairo renderer on X11: lets go of the
// shared memory through which cairo sent the last large image of the window
// to the X server. cairo keeps such a pool, its images all freed, until it
// next takes an image from shared memory, which a window left alone may not
// do for a long time: after the first page, 11 MB of a 64 MB segment, held
// by the program and the X server alike.
void releaseIdleDrawingMemory(Gtk::Window& window);

// While the user goes from Space to Space, keeps cairo's shared-memory pool
// for whole-window frames. cairo drops a pool as soon as its images are all
// freed, and sizes a new one by the image it is made for: a page loading at
// rest redraws only its own area, so a switch's whole-window frame found no
// block large enough, made a new pool, touched it afresh and dropped it again
// once the frame was sent. One image the size of the window, never drawn
// into, keeps a pool with room for those frames; it goes once the switching
// has stopped for a while, and the empty pool with it. Does nothing where GTK
// draws otherwise (GL, Wayland).
class SpaceSwitchDrawingMemory {
public:
    // A user who has not switched for this long is reading, not switching.
    static constexpr std::chrono::milliseconds standardQuietSpell{std::chrono::seconds(30)};

    explicit SpaceSwitchDrawingMemory(Gtk::Widget& widget,
                                      std::chrono::milliseconds quietSpell = standardQuietSpell);
    ~SpaceSwitchDrawingMemory();
    SpaceSwitchDrawingMemory(const SpaceSwitchDrawingMemory&) = delete;
    SpaceSwitchDrawingMemory& operator=(const SpaceSwitchDrawingMemory&) = delete;

    // The window shows another Space: holds the pool until the next quiet spell.
    void spaceSwitched();
    bool holds() const { return image_ != nullptr; }
    void setQuietSpell(std::chrono::milliseconds spell) { quietSpell_ = spell; }

private:
    void release();

    Gtk::Widget& widget_;
    std::chrono::milliseconds quietSpell_;
    cairo_surface_t* image_ = nullptr;
    void* xdisplay_ = nullptr; // the X Display the image was taken from
    int width_ = 0;
    int height_ = 0;
    sigc::connection quiet_;
    sigc::connection unrealized_;
};

} // namespace orvane::views
