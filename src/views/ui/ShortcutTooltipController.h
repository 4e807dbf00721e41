#pragma once

#include "models/ShortcutDefinition.h"
#include "stores/ShortcutTooltipTracker.h"

#include <gtkmm/popover.h>
#include <gtkmm/widget.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane {
class Preferences;
}

namespace orvane::views {

// Shows the shortcut tooltip of the decorated control under the pointer, in
// a popover under it. Controls register while they are on screen.
class ShortcutTooltipController {
public:
    using Content = ShortcutTooltipTracker::Content;

    static ShortcutTooltipController& shared();
    explicit ShortcutTooltipController(std::shared_ptr<Scheduler> scheduler);
    ~ShortcutTooltipController();

    void registerAnchor(Gtk::Widget& anchor, std::function<Content()> content);
    void unregisterAnchor(Gtk::Widget& anchor);

    // The pointer entered or left a registered control.
    void pointerEntered(Gtk::Widget& anchor);
    void pointerLeft(Gtk::Widget& anchor);
    // A mouse button, key or scroll in one of the anchors' windows.
    void userInteracted() { tracker_.userInteracted(); }

    std::size_t anchorCount() const { return anchors_.size(); }
    Gtk::Popover* panel() const { return panel_.get(); }

private:
    struct Anchor {
        Gtk::Widget* widget;
        std::function<Content()> content;
    };
    std::optional<ShortcutTooltipTracker::AnchorID> idOf(Gtk::Widget& anchor) const;
    bool show(ShortcutTooltipTracker::AnchorID id, const Content& content);
    void hide();
    void watchWindow(Gtk::Widget& anchor);

    ShortcutTooltipTracker tracker_;
    std::map<ShortcutTooltipTracker::AnchorID, Anchor> anchors_;
    ShortcutTooltipTracker::AnchorID nextID_ = 1;
    std::unique_ptr<Gtk::Popover> panel_;
};

// Puts the tooltip on a control with fixed key caps; without caps the control
// only gets the ordinary tooltip text.
void shortcutTooltip(Gtk::Widget& control, const std::string& title, std::vector<std::string> keys);
// Key caps read each time the tooltip is about to show.
void shortcutTooltip(Gtk::Widget& control, const std::string& title,
                     std::function<std::vector<std::string>()> keyCaps);
// The caps of a remappable command as the user has set it when the tooltip shows.
void shortcutTooltip(Gtk::Widget& control, const std::string& title, const ShortcutDefinition& shortcut,
                     const Preferences& preferences);
// A control whose title and caps change while it lives: both read when the
// tooltip shows; its accessible label is the caller's to keep.
void shortcutTooltip(Gtk::Widget& control, std::function<ShortcutTooltipController::Content()> content);

} // namespace orvane::views
