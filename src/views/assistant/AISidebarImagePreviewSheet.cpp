/*
 * Builds the modal preview window: a header with title and close button, and below it the image
 * scaled to the space left. The close button, Escape and the window's close request all lead to
 * onClose_, and none of them hides or destroys the window here. The owner therefore has to end the
 * preview in that callback; with an empty callback the window stays open.
 */
#include "views/assistant/AISidebarImagePreviewSheet.h"

#include "platform/Localization.h"
#include "views/assistant/KivoSidebarStyle.h"
#include "views/sidebar/SidebarStyle.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>

namespace orvane::views {

AISidebarImagePreviewSheet::AISidebarImagePreviewSheet(const AISidebarImagePreview& preview,
                                                       std::function<void()> onClose)
    : preview_(preview), onClose_(std::move(onClose)) {
    installKivoSidebarStyle();
    set_name("agent-image-preview-dialog");
    set_title(preview.title);
    set_modal(true);
    set_resizable(false);
    set_default_size(720, 560);
    // The request is a lower limit, so a small image does not shrink the window.
    set_size_request(720, 560);
    set_hide_on_close(true);
    signal_close_request().connect(
        [this] {
            if (onClose_)
                onClose_();
            // Returning true ends the signal before GTK's own handler, which would hide the
            // window. For that the handler must run ahead of the default one, hence the false
            // passed to connect.
            return true;
        },
        false);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    content->add_css_class("kivo-image-preview");
    content->set_margin(0);
    // The margin sits on this inner box, so the outer one, which carries the style class, still
    // reaches the window's edges.
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    inner->set_margin(16);
    inner->set_vexpand(true);
    content->append(*inner);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* title = Gtk::make_managed<Gtk::Label>(preview.title);
    title->add_css_class("kivo-preview-title");
    title->set_xalign(0);
    // The title takes the spare width, which pushes the close button to the far end of the header.
    title->set_hexpand(true);
    title->set_single_line_mode(true);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    header->append(*title);
    auto* close = Gtk::make_managed<Gtk::Button>();
    buttonTreatment(*close, ButtonTreatment::plain);
    close->add_css_class("kivo-preview-close");
    close->set_name("agent-image-preview-close");
    close->set_child(*Gtk::make_managed<SymbolImage>("xmark.circle.fill", 18));
    close->set_tooltip_text(tr("Close Preview"));
    setAccessibleLabel(*close, tr("Close image preview"));
    close->signal_clicked().connect([this] {
        if (onClose_)
            onClose_();
    });
    header->append(*close);
    inner->append(*header);

    // Without a texture the frame is left out, and the window shows its header alone and can still
    // be closed.
    if (auto texture = imageTexture(preview.imageData)) {
        auto* frame = Gtk::make_managed<Gtk::Box>();
        frame->add_css_class("kivo-preview-frame");
        frame->set_overflow(Gtk::Overflow::HIDDEN);
        frame->set_vexpand(true);
        auto* picture = Gtk::make_managed<Gtk::Picture>(texture);
        // The whole image stays visible in its own proportions. The margins leave at most 720 - 2
        // x 16 = 688 across, so an image of 1376 x 400 is shown no larger than 688 x 200.
        picture->set_content_fit(Gtk::ContentFit::CONTAIN);
        // Without this the image's full size would be the picture's least size, and a large image
        // would force the window to grow.
        picture->set_can_shrink(true);
        picture->set_hexpand(true);
        picture->set_vexpand(true);
        setAccessibleLabel(*picture, tr("Attached image preview"));
        frame->append(*picture);
        inner->append(*frame);
    }
    set_child(*content);

    // Escape is the close button's key.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            // Other keys are passed on, so the focused close button still answers to Space and
            // Enter.
            if (key != GDK_KEY_Escape)
                return false;
            if (onClose_)
                onClose_();
            return true;
        },
        false);
    add_controller(keys);
}

} // namespace orvane::views
