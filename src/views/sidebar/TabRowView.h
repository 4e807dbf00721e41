#pragma once

#include "models/BrowserTab.h"
#include "models/TabMediaState.h"

#include <gdkmm/texture.h>
#include <glibmm/extraclassinit.h>
#include <gtkmm/button.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include <functional>
#include <optional>

namespace orvane::views {

class Spinner;
class SymbolImage;

// Lets the row itself take the keyboard focus, as a button does, and gives it
// a box's name and role.
class TabRowFocusClass : public Glib::ExtraClassInit {
protected:
    TabRowFocusClass();
};

// One tab as a sidebar row: favicon or spinner, sound indicator, title, split
// marker and a close button shown while the pointer or the focus is in the
// row. A click or Return selects, a secondary click or the Menu key opens the
// tab's menu; the caller decides what each action does.
//
// A sidebar shows hundreds of rows and makes dozens at each Space switch, so
// the row draws its favicon, title, split marker and close mark itself; only
// what takes input or turns is a widget of its own (the close and sound
// buttons, the spinner).
class TabRowView : public TabRowFocusClass, public Gtk::Widget {
public:
    struct Actions {
        std::function<void()> onSelect, onClose, onDuplicate, onOpenInSplit, onToggleFavorite, onTogglePin,
            onToggleMute;
    };

    TabRowView(const BrowserTab& tab, bool isActive, bool isSplit, const TabMediaMarks& media, bool isLoading,
               Actions actions);
    ~TabRowView() override;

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
    // The favicon shown is the page's own picture, not a symbol.
    bool showsFaviconPicture() const { return bool(faviconPicture_); }
    // The title as drawn, for tests.
    std::string shownTitle() const { return title_->get_text(); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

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
    bool isActive_ = false;
    bool isSplit_ = false;
    bool faviconShown_ = false;
    Glib::RefPtr<Gdk::Texture> faviconPicture_;
    Spinner* spinner_ = nullptr;
    Gtk::Button* sound_ = nullptr;
    SymbolImage* soundSymbol_ = nullptr;
    Glib::RefPtr<Pango::Layout> title_;
    // Its shortest shown width.
    Glib::RefPtr<Pango::Layout> ellipsis_;
    Gtk::Button closeButton_;
    // Where size_allocate placed what the row draws.
    int faviconX_ = 0;
    int titleX_ = 0;
    int titleWidth_ = 0;
    int splitX_ = 0;
    // Measured once a text or weight, unconstrained.
    mutable int naturalTitleWidth_ = -1;
    mutable guint naturalTitleSerial_ = 0;
};

} // namespace orvane::views
