#pragma once

#include "models/AppUpdate.h"
#include "platform/Scheduler.h"
#include "platform/ScopedConnection.h"
#include "views/ui/Spinner.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/switch.h>

#include <functional>
#include <memory>

namespace orvane::views {

// The sidebar card offering a software update. A click installs at once;
// resting on it for 0.65 s opens a panel with the automatic-updates switch
// and "Restart and Update".
class AppUpdateBanner : public Gtk::Button {
public:
    static constexpr Seconds hoverPresentationDelay{0.65};

    struct AutomaticUpdatesBinding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    AppUpdateBanner(AppUpdate update, bool isInstalling, AutomaticUpdatesBinding automaticUpdatesEnabled,
                    std::function<void()> action,
                    std::shared_ptr<Scheduler> scheduler = Scheduler::mainLoop());
    ~AppUpdateBanner() override;

    void setUpdate(const AppUpdate& update);
    void setInstalling(bool isInstalling);
    // Call when the bound value changes elsewhere.
    void refreshAutomaticUpdates();

    // The card's hover handler (also driven by its motion controller).
    void hoverChanged(bool inside);

    bool isUpdatePanelPresented() const { return isUpdatePanelPresented_; }
    Gtk::Popover& updatePanel() { return panel_; }
    Gtk::Switch& automaticUpdatesSwitch() { return automaticSwitch_; }
    Gtk::Button& restartButton() { return restartButton_; }

private:
    void refresh();
    void setPanelPresented(bool presented);

    AppUpdate update_;
    bool isInstalling_;
    AutomaticUpdatesBinding automaticUpdatesEnabled_;
    std::function<void()> action_;
    std::shared_ptr<Scheduler> scheduler_;
    bool isHovering_ = false;
    bool isUpdatePanelPresented_ = false;
    ScheduledTask hoverPresentationTask_;

    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 6};
    SymbolImage symbol_{"arrow.down.circle.fill", 14};
    Spinner spinner_;
    Gtk::Label label_;
    Gtk::Popover panel_;
    ScopedConnection panelRelease_;
    Gtk::Box panelStack_{Gtk::Orientation::VERTICAL, 10};
    Gtk::Switch automaticSwitch_;
    Gtk::Button restartButton_;
    bool updatingSwitch_ = false;
};

} // namespace orvane::views
