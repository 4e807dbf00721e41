/*
 * Builds the whole bubble in the constructor: a title label, then, when there are keys, a nested
 * row holding one label for each key cap.
 */
#include "views/ui/ShortcutTooltipView.h"

#include "views/ui/ShellOverlayStyle.h"

#include <glib.h>
#include <gtkmm/label.h>

namespace orvane::views {

ShortcutTooltipView::ShortcutTooltipView(const std::string& title, const std::vector<std::string>& keys)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 7) {
    installShellOverlayStyle();
    add_css_class("orvane-shortcut-tooltip-bubble");
    set_valign(Gtk::Align::CENTER);
    auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
    titleLabel->add_css_class("orvane-shortcut-tooltip-title");
    append(*titleLabel);
    if (keys.empty())
        return;
    add_css_class("with-keys");
    auto* caps = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 3);
    caps->set_valign(Gtk::Align::CENTER);
    for (const auto& key : keys) {
        auto* cap = Gtk::make_managed<Gtk::Label>(key);
        cap->add_css_class("orvane-key-cap");
        // Counted in characters, not bytes: "←" takes three bytes but counts 1 and stays narrow,
        // while "Ctrl" counts 4 and gets the wide class.
        if (g_utf8_strlen(key.c_str(), -1) > 1)
            cap->add_css_class("wide");
        caps->append(*cap);
    }
    append(*caps);
}

} // namespace orvane::views
