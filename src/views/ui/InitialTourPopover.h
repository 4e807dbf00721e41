#pragma once

#include "models/InitialTourTip.h"
#include "platform/GObjectRef.h"
#include "platform/ScopedConnection.h"
#include "platform/ScopedTickCallback.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>
#include <gtkmm/widget.h>
#include <sigc++/trackable.h>

namespace orvane {
class BrowserWindowModel;
}

namespace orvane::views {

// The bubble of one tour tip: symbol, title, key caps, detail, and the
// Skip Tour, Back and Next (Done on the last tip) buttons.
class InitialTourPopover : public Gtk::Box {
public:
    InitialTourPopover(BrowserWindowModel& model, InitialTourTip tip);

    bool isFirstTip() const { return tip_ == InitialTourTips::all.front(); }
    bool isLastTip() const { return tip_ == InitialTourTips::all.back(); }
    // Next or Done: the bubble's default action.
    Gtk::Button& nextButton() { return *next_; }

private:
    InitialTourTip tip_;
    Gtk::Button* next_ = nullptr;
};

// The edge of the bubble that carries the arrow to its anchor.
enum class TourArrowEdge { top, leading, bottom, trailing };

// The bubble of one tip, open exactly while the window's tour names that
// tip as current, pointing at its control; closed by the system (a click outside
// it) it ends the tour. It sits on a lasting `host`, so a control rebuilt
// while its bubble is open only moves the bubble to the new control.
class InitialTourPopoverModifier : public sigc::trackable {
public:
    InitialTourPopoverModifier(Gtk::Widget& host, BrowserWindowModel& model, InitialTourTip tip,
                               TourArrowEdge arrowEdge);
    ~InitialTourPopoverModifier();

    // The control the bubble points at: the host itself or a widget inside it.
    void attach(Gtk::Widget& anchor);

private:
    void sync();
    // Its control's layer is out of place for now.
    bool isHidden() const;
    // Points the bubble at the control; false while the control has no place.
    bool point();
    void closed();
    void checkDismissal();

    Gtk::Widget& host_;
    BrowserWindowModel& model_;
    InitialTourTip tip_;
    Gtk::Widget* anchor_ = nullptr;
    Gtk::Popover* popover_ = nullptr;
    // Our own reference: the host's teardown may unparent the popover
    // before this modifier is dropped.
    GObjectRef<GtkWidget> popoverWidget_;
    bool closingOurselves_ = false;
    ScopedTickCallback tick_;
    ScopedConnection tipObserver_, anchorObserver_, anchorMapObserver_, layerObserver_;
    ScopedConnection windowActiveObserver_;
};

// A layer that slides its controls out of the window (the hidden sidebar)
// takes down the bubbles pointing into it until it is back in place; their
// tips stay current.
void setTourBubblesHiddenIn(Gtk::Widget& layer, bool hidden);

// Makes a lasting `anchor` the anchor of the tip's bubble, for as long as it lives.
void initialTourPopover(Gtk::Widget& anchor, InitialTourTip tip, BrowserWindowModel& model,
                        TourArrowEdge arrowEdge);

} // namespace orvane::views
