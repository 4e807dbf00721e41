#pragma once

#include "views/ui/SymbolImage.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <functional>

namespace orvane::views {

// The sidebar card inviting the user to see what is new after an update,
// with a small dismiss button while the pointer is over it.
class WhatsNewBanner : public Gtk::Overlay {
public:
    WhatsNewBanner(std::function<void()> action, std::function<void()> dismiss);

    // The card's hover handler (also driven by its motion controller).
    void hoverChanged(bool inside);

    Gtk::Button& card() { return card_; }
    Gtk::Button& dismissButton() { return dismissButton_; }

private:
    std::function<void()> action_;
    std::function<void()> dismiss_;
    bool isHovering_ = false;

    Gtk::Button card_;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 6};
    SymbolImage symbol_{"sparkles", 14};
    Gtk::Label label_;
    Gtk::Button dismissButton_;
    SymbolImage dismissSymbol_{"xmark", 10};
};

} // namespace orvane::views
