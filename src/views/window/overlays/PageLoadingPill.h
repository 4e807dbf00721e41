#pragma once

#include "platform/ScopedTickCallback.h"

#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <optional>

namespace orvane::views {

// The capsule at the top centre of a loading page: it breathes, and after
// three seconds of loading widens, turns quieter and shows a sweeping
// highlight. Driven by the frame clock; never takes the pointer.
class PageLoadingPill : public Gtk::DrawingArea {
public:
    PageLoadingPill();

    void setLoading(bool loading);
    bool isLoading() const { return isLoading_; }
    bool isLongLoad() const { return isLongLoad_; }

private:
    bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

    bool isLoading_ = false;
    bool isLongLoad_ = false;
    std::optional<std::int64_t> appearedAt_;    // frame time, microseconds
    std::optional<std::int64_t> disappearedAt_; // while fading out
    std::optional<std::int64_t> longLoadAt_;
    std::int64_t now_ = 0;
    ScopedTickCallback tick_;
};

} // namespace orvane::views
