/*
 * Binds a drop-down of options to a stored string. A pick travels from the drop-down's selection
 * signal through the binding, and refresh() then reads the binding back, so the row shows what was
 * kept rather than what was picked. Changes the row makes itself run under refreshing_, which
 * keeps the signal handler from writing them to the binding.
 */
#include "views/settings/kit/SettingsPickerRow.h"

#include "views/ui/Accessibility.h"

namespace orvane::views {

SettingsPickerRow::SettingsPickerRow(const std::string& systemImage, const std::string& title,
                                     const std::string& subtitle, SettingsBinding<std::string> selection,
                                     std::vector<SettingsPickerOption> options)
    : SettingsRow(systemImage, title, subtitle), selection_(std::move(selection)),
      titles_(Gtk::StringList::create({})) {
    dropDown_.set_model(titles_);
    dropDown_.add_css_class("settings-picker");
    dropDown_.set_size_request(190, -1);
    setAccessibleLabel(dropDown_, title);
    setOptions(std::move(options));
    // Connected after setOptions(), so filling the list the first time cannot write to the
    // binding.
    dropDown_.property_selected().signal_changed().connect([this] {
        if (refreshing_)
            return;
        const auto index = dropDown_.get_selected();
        // With nothing selected the index is GTK_INVALID_LIST_POSITION, beyond any option, and
        // nothing is written.
        if (index < options_.size())
            selection_.set(options_[index].id);
        refresh();
    });
    addAccessory(dropDown_);
}

void SettingsPickerRow::setOptions(std::vector<SettingsPickerOption> options) {
    const bool same = options == options_;
    options_ = std::move(options);
    if (!same) {
        refreshing_ = true;
        std::vector<Glib::ustring> titles;
        for (const auto& option : options_)
            titles.emplace_back(option.title);
        // Replacing the titles can move the selection by itself; the flag keeps that from being
        // stored.
        titles_->splice(0, titles_->get_n_items(), titles);
        refreshing_ = false;
    }
    refresh();
}

void SettingsPickerRow::refresh() {
    const std::string value = selection_.get();
    // Stays invalid when no id matches, which clears the selection. If ids repeat, the last match
    // wins.
    guint index = GTK_INVALID_LIST_POSITION;
    for (guint i = 0; i < options_.size(); ++i)
        if (options_[i].id == value)
            index = i;
    if (dropDown_.get_selected() == index)
        return;
    refreshing_ = true;
    dropDown_.set_selected(index);
    refreshing_ = false;
}

} // namespace orvane::views
