/*
 * Draws a fixed list of levels as vertical bars, and redraws them when the interface scheme is
 * applied, since the colour is looked up at each draw.
 */
#include "views/assistant/AISidebarSpeechWaveformView.h"

#include "views/InterfaceStyle.h"
#include "views/ui/Accessibility.h"

#include <algorithm>
#include <cmath>

namespace orvane::views {

namespace {

constexpr double barWidth = 1.5;
constexpr double barSpacing = 2.5;
constexpr double shortestBar = 2;

} // namespace

AISidebarSpeechWaveformView::AISidebarSpeechWaveformView(std::vector<double> levels)
    : levels_(std::move(levels)) {
    set_hexpand(true);
    set_content_height(18);
    hideFromAccessibility(*this);
    set_draw_func(sigc::mem_fun(*this, &AISidebarSpeechWaveformView::draw));
    schemeApplied_ = InterfaceStyle::signalSchemeApplied().connect([this] { queue_draw(); });
}

void AISidebarSpeechWaveformView::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
    const Gdk::RGBA colour = InterfaceStyle::color(InterfaceStyle::schemeOf(*this), "sidebarTextSecondary");
    cr->set_line_width(barWidth);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        // Centres are 4 apart: 0.75, 4.75, 8.75. A bar that would not fit whole ends the drawing,
        // so a width of 100 holds at most 25.
        const double x = barWidth / 2 + double(i) * (barWidth + barSpacing);
        if (x + barWidth / 2 > width)
            break;
        // At a height of 18, a level of 0.5 gives a bar 9 high: a line of 7.5 from 5.25 to 12.75,
        // plus a cap of 0.75 at each end. A level of 0 still gives a bar of 2.
        const double barHeight = std::max(height * levels_[i], shortestBar);
        // The round caps add half the line width at either end.
        const double straight = std::max(barHeight - barWidth, 0.0);
        const double top = (height - straight) / 2;
        cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(),
                            colour.get_alpha() * (i % 5 == 0 ? 0.86 : 0.72));
        cr->move_to(x, top);
        cr->line_to(x, top + straight);
        cr->stroke();
    }
}

} // namespace orvane::views
