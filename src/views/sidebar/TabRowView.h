#pragma once

#include "models/BrowserTab.h"
#include "models/TabMediaState.h"

#include <glibmm/extraclassinit.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <optional>

namespace orvane::views {

class Spinner;
class SymbolImage;

// Lets the row itself take the keyboard focus, as a button does.
class TabRowFocusClass : public Glib::ExtraClassInit {
protected:
    TabRowFocusClass();
};

// One tab as a sidebar row: favicon or spinner, sound indicator, title, split
// marker and a close button shown while the pointer or the focus is in the
// row. A click or Return selects, a secondary click or the Menu key opens the
// tab's menu; the caller decides what each action does.
class TabRowView : public TabRowFocusClass, public Gtk::Box {
public:
    struct Actions {
        std::function<void()> onSelect, onClose, onDuplicate, onOpenInSplit, onToggleFavorite, onTogglePin,
            onToggleMute;
    };

    TabRowView(const BrowserTab& tab, bool isActive, bool isSplit, const TabMediaMarks& media, bool isLoading,
               Actions actions);

    // None without media, muted wins over playing.
    static std::optional<std::string> audioIndicatorIcon(const TabMediaMarks& media);
    // The menu's titles, in order.
    static std::vector<std::string> menuTitles(const BrowserTab& tab, const TabMediaMarks& media);

    // The tab's title and favicon, for a tab whose place and state in the
    // sidebar have not changed.
    void showTab(const BrowserTab& tab);
    // The sound button and the menu's mute entry follow the page's media marks.
    void showMedia(const TabMediaMarks& media);
    // The spinner over the favicon while the tab's page loads.
    void setLoading(bool loading);
    // Drawn as the Space's shown tab, or not.
    void setActive(bool active);
    const BrowserTab& tab() const { return tab_; }

    bool isHovering() const { return isHovering_; }
    Gtk::Button& closeButton() { return closeButton_; }

private:
    void setHovering(bool hovering);
    void setFocusWithin(bool within);
    void showCloseButton();
    void showMenu(double x, double y);

    BrowserTab tab_;
    TabMediaMarks media_;
    Actions actions_;
    bool isHovering_ = false;
    bool focusWithin_ = false;
    bool isLoading_ = false;
    Gtk::Overlay faviconSlot_;
    Spinner* spinner_ = nullptr;
    Gtk::Button* sound_ = nullptr;
    SymbolImage* soundSymbol_ = nullptr;
    Gtk::Label title_;
    Gtk::Button closeButton_;
};

} // namespace orvane::views
