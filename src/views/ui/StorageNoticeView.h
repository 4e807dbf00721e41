#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane::views {

// The card telling that the local databases failed: one line per failure
// (saying where a kept file went) and a button that hides the card.
class StorageNoticeView : public Gtk::Box {
public:
    explicit StorageNoticeView(std::function<void()> onDismiss);

    void setNotices(const std::vector<std::string>& notices);
    const std::vector<std::string>& notices() const { return notices_; }
    Gtk::Button& dismissButton() { return dismissButton_; }

private:
    std::vector<std::string> notices_;
    Gtk::Box lines_{Gtk::Orientation::VERTICAL, 4};
    Gtk::Button dismissButton_;
};

} // namespace orvane::views
