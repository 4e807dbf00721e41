/*
 * Lays out the notice card once, as icon, text column and dismiss button, and afterwards changes
 * only the lines inside the text column. setNotices compares the new list with the one it holds
 * and rebuilds the labels when they differ.
 */
#include "views/ui/StorageNoticeView.h"

#include "platform/Localization.h"
#include "views/ui/Accessibility.h"
#include "views/ui/SymbolImage.h"

namespace orvane::views {

StorageNoticeView::StorageNoticeView(std::function<void()> onDismiss)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10) {
    set_name("storage-notice");
    add_css_class("orvane-storage-notice");
    set_size_request(380, -1);

    auto* icon = Gtk::make_managed<SymbolImage>("exclamationmark.triangle", 16);
    icon->set_valign(Gtk::Align::START);
    append(*icon);

    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    text->set_hexpand(true);
    auto* title = Gtk::make_managed<Gtk::Label>(tr("Storage problem"));
    title->add_css_class("orvane-storage-notice-title");
    title->set_xalign(0);
    text->append(*title);
    text->append(lines_);
    append(*text);

    dismissButton_.set_name("storage-notice-dismiss");
    dismissButton_.set_child(*Gtk::make_managed<SymbolImage>("xmark", 12));
    dismissButton_.add_css_class("flat");
    dismissButton_.set_valign(Gtk::Align::START);
    dismissButton_.set_tooltip_text(tr("Dismiss"));
    setAccessibleLabel(dismissButton_, tr("Dismiss"));
    // The click only runs the caller's callback; the card neither hides itself nor clears its
    // notices here.
    dismissButton_.signal_clicked().connect(std::move(onDismiss));
    append(dismissButton_);
}

void StorageNoticeView::setNotices(const std::vector<std::string>& notices) {
    if (notices == notices_)
        return;
    notices_ = notices;
    // The first child is asked for again on each pass, because removing a managed label can
    // destroy it.
    while (auto* child = lines_.get_first_child())
        lines_.remove(*child);
    for (const auto& notice : notices_) {
        auto* line = Gtk::make_managed<Gtk::Label>(notice);
        line->set_name("storage-notice-line");
        line->set_xalign(0);
        line->set_wrap(true);
        // A long file path may have no spaces to break at, so a break inside a word is allowed
        // too.
        line->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        line->set_max_width_chars(56);
        lines_.append(*line);
    }
}

} // namespace orvane::views
