/*
 * Builds a bar of toggle buttons above a stack of panes and keeps the two in step. addTab() makes
 * a button and a page under the same name; selectTab() is the one way to switch, for clicks as
 * well as for callers, and signals the change. All panes are created with the view, so each keeps
 * its state while another is shown.
 */
#include "views/settings/SettingsView.h"

#include "stores/ApplicationServices.h"
#include "views/settings/AdvancedSettingsPane.h"
#include "views/settings/GeneralSettingsPane.h"
#include "views/settings/IconSettingsPane.h"
#include "views/settings/KivoSettingsPane.h"
#include "views/settings/PrivacySettingsPane.h"
#include "views/settings/SearchSettingsPane.h"
#include "views/settings/ShortcutSettingsView.h"
#include "views/settings/SpacesSettingsPane.h"
#include "views/settings/SyncSettingsPane.h"
#include "views/settings/kit/SettingsCard.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/label.h>
#include <gtkmm/separator.h>

namespace orvane::views {

namespace {

// Names both the button and the stack page, so one tab leads to the other. A tab with the value 2
// gives "settings-tab-2".
std::string pageName(SettingsTab tab) {
    return "settings-tab-" + std::to_string(static_cast<int>(tab));
}

} // namespace

SettingsView::SettingsView(ApplicationServices& services) : Gtk::Box(Gtk::Orientation::VERTICAL, 0) {
    Preferences& preferences = services.preferences();
    installSettingsStyle();
    set_name("settings-view");
    set_size_request(780, 590);
    bar_.set_halign(Gtk::Align::CENTER);
    bar_.set_margin_top(8);
    bar_.set_margin_bottom(8);
    append(bar_);
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    stack_.set_vexpand(true);
    stack_.set_hexpand(true);
    append(stack_);

    // The order of these calls is the order of the buttons in the bar.
    addTab(SettingsTab::general, *Gtk::make_managed<GeneralSettingsPane>(preferences));
    addTab(SettingsTab::spaces, *Gtk::make_managed<SpacesSettingsPane>(preferences));
    addTab(SettingsTab::search, *Gtk::make_managed<SearchSettingsPane>(preferences));
    addTab(SettingsTab::privacy, *Gtk::make_managed<PrivacySettingsPane>(preferences, services));
    addTab(SettingsTab::sync, *Gtk::make_managed<SyncSettingsPane>(preferences));
    addTab(SettingsTab::ask, *Gtk::make_managed<KivoSettingsPane>(preferences, services.user()));
    addTab(SettingsTab::shortcuts, *Gtk::make_managed<ShortcutSettingsView>(preferences));
    addTab(SettingsTab::icon, *Gtk::make_managed<IconSettingsPane>(preferences));
    addTab(SettingsTab::advanced, *Gtk::make_managed<AdvancedSettingsPane>(preferences, services.updates()));
    // A new window opens on General.
    selectTab(SettingsTab::general);
}

void SettingsView::addTab(SettingsTab tab, Gtk::Widget& pane) {
    auto* button = Gtk::make_managed<Gtk::ToggleButton>();
    button->set_name(pageName(tab));
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    content->append(*Gtk::make_managed<SymbolImage>(SettingsTabs::symbolName(tab), 18));
    content->append(*Gtk::make_managed<Gtk::Label>(SettingsTabs::title(tab)));
    button->set_child(*content);
    // GTK names a button after its text only when the button made the label itself.
    setAccessibleLabel(*button, SettingsTabs::title(tab));
    buttonTreatment(*button, ButtonTreatment::borderless);
    // Joining the first button's group lets GTK keep at most one button active. This has to come
    // before the button is entered in buttons_, or the first one would be grouped with itself.
    if (!buttons_.empty())
        button->set_group(*buttons_.begin()->second);
    // In a group the button being switched off signals too; only the one that became active
    // selects its tab.
    button->signal_toggled().connect([this, tab, button] {
        if (button->get_active())
            selectTab(tab);
    });
    bar_.append(*button);
    buttons_[tab] = button;
    stack_.add(pane, pageName(tab));
}

// Lists the tabs in the order of buttons_, which need not be that of the bar.
std::vector<SettingsTab> SettingsView::tabs() const {
    std::vector<SettingsTab> result;
    for (const auto& [tab, button] : buttons_)
        result.push_back(tab);
    return result;
}

// A tab that was never added is ignored and leaves the selection as it is.
void SettingsView::selectTab(SettingsTab tab) {
    auto found = buttons_.find(tab);
    if (found == buttons_.end())
        return;
    // Worked out before anything is changed, as both comparisons would find equal values
    // afterwards.
    const bool changed = tab != selectedTab_ || stack_.get_visible_child_name().raw() != pageName(tab);
    selectedTab_ = tab;
    // Activating the button runs its toggled handler, which calls this method again. The nested
    // call finds the button active and goes no deeper. After a click the button is active already,
    // and this step is skipped.
    if (!found->second->get_active())
        found->second->set_active(true);
    stack_.set_visible_child(pageName(tab));
    if (changed)
        selectedTabChanged_.emit();
}

} // namespace orvane::views
