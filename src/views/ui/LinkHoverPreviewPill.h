#pragma once

#include <gtkmm/box.h>

#include <gtkmm/label.h>

#include <string>

namespace orvane::views {

// The small pill showing the address of the link under the pointer; it takes
// no input and is hidden from accessibility.
class LinkHoverPreviewPill : public Gtk::Box {
public:
    static constexpr int maxWidth = 560;

    explicit LinkHoverPreviewPill(const std::string& urlString);
    void setURLString(const std::string& urlString);

    const Gtk::Label& label() const { return label_; }

private:
    Gtk::Label label_;
};

} // namespace orvane::views
