#pragma once

#include "models/DockIconPreference.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>

namespace orvane::views {

// One tile of the Icon tab: the icon a choice would show now, with its
// title, highlighted when it is the current choice.
class DockIconChoice : public Gtk::Button {
public:
    DockIconChoice(DockIconPreference preference, bool isSelected, std::function<void()> action);

    const DockIconPreference& preference() const { return preference_; }
    bool isSelected() const { return isSelected_; }
    void setSelected(bool isSelected);
    // Shows the icon the choice would apply now (the system choice follows
    // the appearance).
    void refreshImage();

private:
    DockIconPreference preference_;
    bool isSelected_ = false;
    Gtk::Box stack_{Gtk::Orientation::VERTICAL, 10};
    Gtk::Image image_;
    Gtk::Label title_;
};

} // namespace orvane::views
