/*
 * Lays out a grip and two buttons over a pane and turns the pointer's actions into callbacks for
 * the owner. A drag on the grip is translated to the owner's coordinate space and reported while
 * it goes on and once at its end; nothing is moved here. Three flags, for the pane hovered, the
 * pill hovered and the pane dragged, decide the opacity, and whatever changes one of them must
 * call updateReveal.
 */
#include "views/window/split/SplitPaneControlPill.h"

#include "platform/Localization.h"
#include "views/ui/Accessibility.h"
#include "views/ui/SplitPaneStyle.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gesturedrag.h>

#include <cmath>

namespace orvane::views {

namespace {

// Two rows of three dots; accent while the pane is dragged.
class GripDots : public Gtk::DrawingArea {
public:
    // Read at draw time only; whoever sets it has to queue a redraw.
    bool isDragging = false;
    GripDots() {
        set_content_width(34);
        set_content_height(20);
        set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
            Gdk::RGBA colour =
                isDragging ? SplitPaneStyle::accent(*this, 1) : SplitPaneStyle::label(*this, 0.55);
            Gdk::Cairo::set_source_rgba(cr, colour);
            // Centres the dots: three of 2.5 with two gaps of 3 are 13.5 wide, so a width of 34
            // leaves 10.25 at the left. Two rows are 8 high, which leaves 6 above at height 20.
            // The step of 5.5 below is one dot and one gap.
            double left = (width - (3 * 2.5 + 2 * 3)) / 2.0;
            double top = (height - (2 * 2.5 + 3)) / 2.0;
            for (int row = 0; row < 2; ++row)
                for (int column = 0; column < 3; ++column) {
                    cr->arc(left + 1.25 + column * 5.5, top + 1.25 + row * 5.5, 1.25, 0, 2 * M_PI);
                    cr->fill();
                }
        });
    }
};

void styleButton(Gtk::Button& button, const char* symbol, const std::string& help, const std::string& label,
                 const std::string& id) {
    button.set_child(*Gtk::make_managed<views::SymbolImage>(symbol, 10));
    button.set_has_frame(false);
    button.set_size_request(26, 20);
    button.set_tooltip_text(help);
    button.set_name(id);
    views::setAccessibleLabel(button, label);

} // namespace orvane::views

} // namespace

SplitPaneControlPill::SplitPaneControlPill(int paneIndex) : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0) {
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::START);
    set_margin_top(8);
    add_css_class("orvane-split-pill");

    auto* grip = Gtk::make_managed<GripDots>();
    grip_ = grip;
    grip->set_tooltip_text(tr("Drag to move this pane"));
    grip->set_name("split-pane-grip-" + std::to_string(paneIndex));
    views::setAccessibleLabel(*grip, tr("Move Pane"));
    grip->set_cursor("grab");
    append(*grip);

    auto drag = Gtk::GestureDrag::create();
    // Shared by the three drag handlers, which outlive this constructor. It tells a real drag from
    // a mere press on the grip.
    auto started = std::make_shared<bool>(false);
    drag->signal_drag_begin().connect([started, grip](double, double) {
        *started = false;
        grip->set_cursor("grabbing");
    });
    drag->signal_drag_update().connect([this, drag, started](double dx, double dy) {
        // Travel below 2 doesn't start a drag, so (1, 1) at about 1.4 is ignored. Once started,
        // the drag is reported even when the pointer comes back near its start.
        if (!*started && std::hypot(dx, dy) < 2)
            return;
        *started = true;
        double x = 0, y = 0;
        drag->get_start_point(x, y);
        if (onDragChanged)
            onDragChanged(rowLocation(x + dx, y + dy));
    });
    // The cursor is put back in either case, but the end is reported only for a drag that started,
    // so a plain click on the grip moves nothing.
    drag->signal_drag_end().connect([this, drag, started, grip](double dx, double dy) {
        grip->set_cursor("grab");
        double x = 0, y = 0;
        drag->get_start_point(x, y);
        if (*started && onDragEnded)
            onDragEnded(rowLocation(x + dx, y + dy));
        *started = false;
    });
    grip->add_controller(drag);

    styleButton(unsplit_, "arrow.down.left.and.arrow.up.right", tr("Unsplit \u2014 Move Back to Tab List"),
                tr("Unsplit"), "split-pane-unsplit-" + std::to_string(paneIndex));
    styleButton(close_, "xmark", tr("Close Tab"), tr("Close Tab"),
                "split-pane-close-" + std::to_string(paneIndex));
    unsplit_.signal_clicked().connect([this] {
        if (onUnsplit)
            onUnsplit();
    });
    close_.signal_clicked().connect([this] {
        if (onClose)
            onClose();
    });
    append(unsplit_);
    append(close_);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        isHovering_ = true;
        updateReveal();
    });
    motion->signal_leave().connect([this] {
        isHovering_ = false;
        updateReveal();
    });
    add_controller(motion);
    updateReveal();
}

void SplitPaneControlPill::setPaneHovered(bool hovered) {
    isPaneHovered_ = hovered;
    updateReveal();
}

// grip_ is held as a plain widget because GripDots is known to this source file alone; the cast
// holds since the constructor puts nothing else there.
void SplitPaneControlPill::setDraggingThisPane(bool dragging) {
    isDraggingThisPane_ = dragging;
    static_cast<GripDots*>(grip_)->isDragging = dragging;
    grip_->queue_draw();
    updateReveal();
}

void SplitPaneControlPill::updateReveal() {
    // Kept faintly drawn rather than hidden so it still takes the pointer.
    set_opacity(isPaneHovered_ || isHovering_ || isDraggingThisPane_ ? 1.0 : 0.02);
}

// Takes a point in the grip's coordinates. Without a coordinateSpace it comes back unchanged, so
// the owner must set one before it can compare the point with its own frames.
Point SplitPaneControlPill::rowLocation(double x, double y) const {
    double rowX = x, rowY = y;
    if (coordinateSpace)
        grip_->translate_coordinates(*coordinateSpace, x, y, rowX, rowY);
    return {rowX, rowY};
}

} // namespace orvane::views
