/*
 * Shows one of three things in a square of fixed size: a preview image, a favicon or a symbol.
 * update picks the first that is available, replaces the child where needed and notes the kind in
 * shown_, which size_allocate_vfunc reads to place the child. The child is parented by hand, so
 * this class must also unparent it, before GTK finalizes the widget.
 */
#include "views/assistant/AISidebarMentionIcon.h"

#include "platform/Localization.h"
#include "views/assistant/KivoSidebarStyle.h"
#include "views/sidebar/SidebarStyle.h"
#include "views/ui/Accessibility.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/picture.h>

namespace orvane::views {

// A frame of 0 or less means the frame is as large as the drawing. With size 22 and frame 28 the
// widget measures 28 and leaves 3 around the image.
AISidebarMentionIcon::AISidebarMentionIcon(const Content& content, int size, int frame)
    : Glib::ObjectBase("OrvaneAISidebarMentionIcon"), size_(size), frame_(frame > 0 ? frame : size) {
    installKivoSidebarStyle();
    // At dispose: a managed widget's destructor runs only after GTK has finalized it.
    signal_destroy().connect([this] {
        if (auto* child = std::exchange(child_, nullptr))
            child->unparent();
    });
    update(content);
}

// Covers destruction without an earlier destroy signal. Whichever runs first sets child_ to null,
// so the child is unparented once.
AISidebarMentionIcon::~AISidebarMentionIcon() {
    if (auto* child = std::exchange(child_, nullptr))
        child->unparent();
}

void AISidebarMentionIcon::update(const Content& content) {
    // If the first contents equal the starting content_, no child is made; size_allocate_vfunc
    // allows for that.
    if (content_ == content)
        return;
    content_ = content;
    // The test is on the texture, not on the data, so bytes that give no texture fall through to
    // the favicon and then to the symbol.
    if (auto preview = imageTexture(content.previewImageData)) {
        auto* picture = Gtk::make_managed<Gtk::Picture>(preview);
        picture->set_content_fit(Gtk::ContentFit::COVER);
        picture->set_can_shrink(true);
        setAccessibleLabel(*picture, tr("Attachment preview"));
        // The image's own corners, wherever it reaches.
        picture->add_css_class("kivo-mention-icon-preview");
        picture->set_overflow(Gtk::Overflow::HIDDEN);
        shown_ = Shown::preview;
        setChild(picture);
        return;
    }
    if (auto favicon = faviconTexture(content.faviconData)) {
        auto* picture = Gtk::make_managed<Gtk::Picture>(favicon);
        picture->set_content_fit(Gtk::ContentFit::CONTAIN);
        picture->set_can_shrink(true);
        hideFromAccessibility(*picture);
        shown_ = Shown::favicon;
        setChild(picture);
        return;
    }
    // A symbol already shown is kept and changed in place, so moving the selection does not
    // replace the widget. With no child yet, the cast gives null and a new one is made.
    auto* symbol = dynamic_cast<SymbolImage*>(child_);
    if (!symbol || shown_ != Shown::symbol) {
        symbol = Gtk::make_managed<SymbolImage>(content.symbolName, 15);
        symbol->add_css_class("kivo-mention-symbol");
        shown_ = Shown::symbol;
        setChild(symbol);
    }
    symbol->setSymbol(content.symbolName);
    // Selection reaches the symbol alone; the pictures have returned above and look the same
    // either way.
    if (content.isSelected)
        symbol->set_state_flags(Gtk::StateFlags::CHECKED, false);
    else
        symbol->unset_state_flags(Gtk::StateFlags::CHECKED);
}

// Takes a non-null child. Unparenting drops the parent's reference, which can destroy the old
// child, so callers must not use it afterwards.
void AISidebarMentionIcon::setChild(Gtk::Widget* child) {
    if (child_)
        child_->unparent();
    child_ = child;
    child_->set_parent(*this);
}

Gtk::SizeRequestMode AISidebarMentionIcon::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// Reports the frame for both directions, so the size of an image or symbol does not affect the
// layout around it. The -1 stands for no baseline.
void AISidebarMentionIcon::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural,
                                         int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = frame_;
    minimumBaseline = naturalBaseline = -1;
}

void AISidebarMentionIcon::size_allocate_vfunc(int width, int height, int) {
    if (!child_)
        return;
    if (shown_ != Shown::symbol) {
        // The drawn square keeps its size in a frame of another, centred.
        const int w = width - frame_ + size_, h = height - frame_ + size_;
        child_->size_allocate(Gtk::Allocation((width - w) / 2, (height - h) / 2, w, h), -1);
        return;
    }
    // The symbol keeps its own size, centred, whatever the square's.
    int minimum = 0, natural = 0, ignored = 0;
    // The width is measured first because the height is then asked for that width. A symbol 16
    // wide in a width of 22 starts at 3.
    child_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    const int w = natural;
    child_->measure(Gtk::Orientation::VERTICAL, w, minimum, natural, ignored, ignored);
    const int h = natural;
    child_->size_allocate(Gtk::Allocation((width - w) / 2, (height - h) / 2, w, h), -1);
}

} // namespace orvane::views
