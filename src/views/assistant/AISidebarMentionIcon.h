#pragma once

#include "platform/Bytes.h"

#include <gtkmm/widget.h>

#include <optional>
#include <string>

namespace orvane::views {

class SymbolImage;

// The square icon of a chip or a menu row: an attached image's thumbnail
// (filling the square, corners rounded), else the site icon (fitted), else
// the symbol; data that does not decode falls through to the next.
class AISidebarMentionIcon : public Gtk::Widget {
public:
    struct Content {
        std::string symbolName;
        std::optional<Bytes> faviconData;
        std::optional<Bytes> previewImageData;
        bool isSelected = false;
        friend bool operator==(const Content&, const Content&) = default;
    };

    // Laid out as a `frame`-point square (`size` by default), the icon drawn
    // `size` points wide about its centre, over the frame's edges when larger.
    AISidebarMentionIcon(const Content& content, int size, int frame = 0);
    ~AISidebarMentionIcon() override;

    void update(const Content& content);
    enum class Shown { symbol, favicon, preview };
    Shown shown() const { return shown_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void setChild(Gtk::Widget* child);

    std::optional<Content> content_;
    int size_;
    int frame_;
    Gtk::Widget* child_ = nullptr;
    Shown shown_ = Shown::symbol;
};

} // namespace orvane::views
