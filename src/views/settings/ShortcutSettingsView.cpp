/*
 * Lists the remappable commands that match the search text, one row each with a divider between
 * neighbours. Each change of the text runs rebuildList(), which removes what no longer belongs,
 * keeps the rows that still match and inserts new ones at their places. list_ holds the widgets,
 * while rowsByID_ holds plain pointers to the rows among them by command id, so the two must
 * change together.
 */
#include "views/settings/ShortcutSettingsView.h"

#include "models/ShortcutDefinition.h"
#include "platform/Localization.h"
#include "views/settings/ShortcutSettingsRow.h"
#include "views/settings/kit/SettingsDivider.h"
#include "views/ui/Accessibility.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>

namespace orvane::views {

ShortcutSettingsView::ShortcutSettingsView(Preferences& preferences) : preferences_(preferences) {
    set_name("shortcut-settings");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    column_.set_margin_start(28);
    column_.set_margin_end(28);
    column_.set_margin_top(24);
    column_.set_margin_bottom(24);
    set_child(column_);

    auto* searchCard = Gtk::make_managed<SettingsCard>();
    auto* searchLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    searchLine->set_margin_start(16);
    searchLine->set_margin_end(16);
    searchLine->set_margin_top(13);
    searchLine->set_margin_bottom(13);
    auto* symbol = Gtk::make_managed<SymbolImage>("magnifyingglass", 15);
    symbol->add_css_class("settings-search-symbol");
    searchLine->append(*symbol);
    search_.set_name("shortcut-settings-search");
    search_.add_css_class("flat");
    search_.add_css_class("settings-search");
    search_.set_hexpand(true);
    search_.set_placeholder_text(tr("Type a feature name or shortcut"));
    setAccessibleLabel(search_, tr("Search Shortcuts"));
    search_.signal_changed().connect([this] { rebuildList(); });
    // Escape takes back a search first, as the desktop's search fields do;
    // from an empty field it goes on to close Settings.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            // Only Escape with text in the field is consumed. With "tab" typed, the first Escape
            // empties the field and the second is passed on.
            if (key != GDK_KEY_Escape || search_.get_text().empty())
                return false;
            // Changing the text emits the changed signal, so the full list comes back without a
            // call to rebuildList() here.
            search_.set_text("");
            return true;
        },
        false);
    search_.add_controller(keys);
    searchLine->append(search_);
    searchCard->append(*searchLine);
    column_.append(*searchCard);

    column_.append(list_);

    auto* footnote = Gtk::make_managed<Gtk::Label>(tr("Custom shortcut capture is local to this computer."));
    footnote->add_css_class("settings-footnote");
    footnote->set_xalign(0);
    footnote->set_margin_start(14);
    footnote->set_margin_end(14);
    column_.append(*footnote);

    rebuildList();
}

// Read from the card's children and not from rowsByID_, whose order is that of the ids. The cast
// drops the dividers and the "No shortcuts found." label; the const_cast is there because a const
// card hands out const children only.
std::vector<ShortcutSettingsRow*> ShortcutSettingsView::rows() const {
    std::vector<ShortcutSettingsRow*> result;
    for (auto* child = const_cast<SettingsCard&>(list_).get_first_child(); child;
         child = child->get_next_sibling())
        if (auto* row = dynamic_cast<ShortcutSettingsRow*>(child))
            result.push_back(row);
    return result;
}

void ShortcutSettingsView::rebuildList() {
    const auto shown = ShortcutDefinition::matching(search_.get_text(), preferences_);
    std::map<std::string, ShortcutSettingsRow*> kept;
    for (const auto& command : shown)
        if (auto found = rowsByID_.find(command.id()); found != rowsByID_.end())
            kept.insert(*found);
    // Rows that stay keep their state (a recording goes on); the others go,
    // and with them their recording.
    for (auto* child = list_.get_first_child(); child;) {
        // Read before the removal, which unlinks the child and can destroy it.
        auto* next = child->get_next_sibling();
        auto* row = dynamic_cast<ShortcutSettingsRow*>(child);
        // Dividers and the empty-list label fail the cast and go on every rebuild; the dividers
        // are made anew below.
        if (!row || !kept.count(row->definition().id()))
            list_.remove(*child);
        child = next;
    }
    // Forgets the removed rows before the lookups below. Otherwise a command that matches again
    // later would find a pointer to a row that is gone.
    rowsByID_ = kept;

    // With no match, no row was kept, so the card and the map are both empty here and the label
    // stands alone.
    if (shown.empty()) {
        auto* empty = Gtk::make_managed<Gtk::Label>(tr("No shortcuts found."));
        empty->set_name("shortcut-settings-empty");
        empty->add_css_class("settings-empty");
        empty->set_xalign(0);
        empty->set_margin(16);
        list_.append(*empty);
        return;
    }
    // The widget the next new row goes behind; null stands for the front of the card. Say A and C
    // were kept and B matches again: a divider goes after A, B after that divider and another
    // divider after B, which leaves C in its place at the end. This relies on matching() giving
    // commands in the same order each time, as kept rows are never moved.
    Gtk::Widget* previous = nullptr;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // A reference into the map: an id not yet known gets a null entry, and the assignment
        // below fills it in.
        auto*& row = rowsByID_[shown[i].id()];
        if (!row) {
            row = Gtk::make_managed<ShortcutSettingsRow>(preferences_, shown[i]);
            gtk_box_insert_child_after(list_.gobj(), GTK_WIDGET(row->gobj()),
                                       previous ? previous->gobj() : nullptr);
        }
        previous = row;
        // The last row gets no divider, so three rows have two.
        if (i + 1 < shown.size()) {
            auto* divider = Gtk::make_managed<SettingsDivider>();
            divider->set_margin_start(58);
            list_.insert_child_after(*divider, *row);
            previous = divider;
        }
    }
}

} // namespace orvane::views
