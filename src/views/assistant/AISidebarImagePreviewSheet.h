#pragma once

#include "models/AISidebarImagePreview.h"

#include <gtkmm/window.h>

#include <functional>

namespace orvane::views {

// An attached image shown large in a modal window of its own, 720 x 560,
// titled with the attachment's name; its close button, Escape and the
// window's own close all run onClose, which ends the preview.
class AISidebarImagePreviewSheet : public Gtk::Window {
public:
    AISidebarImagePreviewSheet(const AISidebarImagePreview& preview, std::function<void()> onClose);

    const AISidebarImagePreview& preview() const { return preview_; }

private:
    AISidebarImagePreview preview_;
    std::function<void()> onClose_;
};

} // namespace orvane::views
