#include "views/history/HistoryView.h"

#include "platform/Localization.h"

#include <gtkmm/label.h>

namespace orvane::views {

HistoryView::HistoryView() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    set_name("history-view");
    add_css_class("orvane-surface");
    auto* title = Gtk::make_managed<Gtk::Label>(tr("History"));
    title->add_css_class("orvane-surface-caption");
    append(*title);
}

} // namespace orvane::views
