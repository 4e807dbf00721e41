#pragma once

#include "models/DeveloperToolbarControlKind.h"
#include "models/Url.h"
#include "platform/Subscriptions.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <functional>
#include <string>

namespace orvane {
class Preferences;
} // namespace orvane

namespace orvane::views {

// The bar above a page in developer mode: an editable address and the
// chosen control buttons, ending in a menu that picks the controls. The
// choice is one preference shared by every window.
class DeveloperToolbar : public Gtk::Box {
public:
    struct Callbacks {
        std::function<void()> onCopyURL;
        std::function<void()> onCapturePage;
        std::function<void()> onToggleSplitView;
        std::function<void(const std::string&)> onSubmitURL;
        std::function<void(bool)> onSetDeveloperMode;
    };

    // The choice of controls is one preference for every window.
    DeveloperToolbar(Preferences& preferences, Url url, std::string urlText, bool isSplitViewEnabled,
                     Callbacks callbacks);
    ~DeveloperToolbar() override;

    // The page's address changed; an edit in progress is kept.
    void setURL(Url url, std::string urlText, bool isSplitViewEnabled);
    const Url& url() const { return url_; }
    void perform(DeveloperToolbarControlKind kind);
    void toggleControl(DeveloperToolbarControlKind kind);
    void resetControls();

private:
    void releasePopover();
    void rebuildControls();
    void rebuildMenu();
    void showSiteInfo(Gtk::Widget& anchor);
    Gtk::Widget* siteInfoContent();

    std::string storedControls() const;
    void storeControls(const std::string& value);

    Preferences& preferences_;
    Url url_;
    std::string urlText_;
    bool isSplitViewEnabled_;
    Callbacks callbacks_;
    Gtk::Entry field_;
    Gtk::Box controls_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::MenuButton menuButton_;
    Gtk::Popover* menu_ = nullptr; // owned by the menu button
    Gtk::Widget* siteInfoButton_ = nullptr;
    std::unique_ptr<Gtk::Popover> siteInfo_;
    bool hasFocus_ = false;
    Subscriptions preferenceChanged_;
};

} // namespace orvane::views
