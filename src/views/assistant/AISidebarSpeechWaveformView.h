#pragma once

#include "platform/ScopedConnection.h"

#include <gtkmm/drawingarea.h>

#include <vector>

namespace orvane::views {

// The dictation row's fixed waveform: thin capsule bars from the leading
// edge, each a fraction of the height, every fifth one darker.
class AISidebarSpeechWaveformView : public Gtk::DrawingArea {
public:
    explicit AISidebarSpeechWaveformView(std::vector<double> levels);

private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

    std::vector<double> levels_;
    ScopedConnection schemeApplied_;
};

} // namespace orvane::views
