#pragma once

#include "views/ui/SymbolImage.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace orvane::views {

// A row of a settings card: a symbol, a title over an explanation that wraps
// to its full height, and the row's control at the right.
class SettingsRow : public Gtk::Box {
public:
    SettingsRow(const std::string& systemImage, const std::string& title, const std::string& subtitle);

    // Puts the control at the right, after any placed before.
    void addAccessory(Gtk::Widget& accessory);
    void clearAccessories();
    void setSymbol(const std::string& systemImage) { symbol_.setSymbol(systemImage); }
    void setTitle(const std::string& title) { title_.set_text(title); }
    void setSubtitle(const std::string& subtitle) { subtitle_.set_text(subtitle); }
    std::string title() const { return title_.get_text(); }
    std::string subtitle() const { return subtitle_.get_text(); }

private:
    SymbolImage symbol_;
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 4};
    Gtk::Label title_;
    Gtk::Label subtitle_;
    Gtk::Box accessories_{Gtk::Orientation::HORIZONTAL, 8};
};

} // namespace orvane::views
