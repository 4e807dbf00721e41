#pragma once

#include "models/BrowserSpace.h"
#include "models/Uuid.h"
#include "platform/ScopedTickCallback.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

namespace orvane {
class BrowserStore;
class BrowserWindowModel;
class CommandPaletteModel;
class SpaceSetupModel;
class WindowPopoversModel;
} // namespace orvane

namespace orvane::views {

class DownloadsPopoverView;

// The strip at the foot of the sidebar: the downloads button, one button per
// Space and the "+" button (a new-tab button instead in a private window).
// The sidebar keeps one strip and updates it; a pick goes to `onSelectSpace`,
// everything else to the store's operations.
class SpaceSwitcherView : public Gtk::Box {
public:
    SpaceSwitcherView(BrowserWindowModel& model, std::function<void(const Uuid&)> onSelectSpace);
    ~SpaceSwitcherView() override;

    // Redraws the Space buttons with `displayedActiveSpaceID` drawn as active.
    void update(const Uuid& displayedActiveSpaceID);
    // Redraws that Space's button alone, in its place (a new name, icon or colour).
    void updateSpace(const Uuid& spaceID);
    // Moves the active mark: the two buttons concerned are redrawn, the others stay.
    void showActive(const Uuid& displayedActiveSpaceID);

    // Runs on every Space button as it is made, so others can attach to it.
    std::function<void(Gtk::Widget&, const BrowserSpace&)> onSpaceButtonMade;

    // The Space waiting in the delete confirmation.
    const std::optional<BrowserSpace>& deletingSpace() const { return deletingSpace_; }
    void confirmDelete(const BrowserSpace& space);

    // Opens the user's Downloads folder in the file manager.
    static void openDownloadsFolder();

private:
    Gtk::Widget* makeSpaceButton(const BrowserSpace& space, bool isActive);
    void showSpaceMenu(Gtk::Widget& button, const BrowserSpace& space);
    void makeDownloadsButton();
    void makeAddSpaceButton();
    void makeNewTabButton();
    void syncDownloads();
    // The downloads list no taller than the room above its button.
    void fitDownloadsPopover();
    // Closes the downloads popover at the next press anywhere in the window,
    // which then goes on to what it pressed, or when the window loses focus.
    void closeDownloadsOnNextClick();
    void stopWatchingClicks();
    // The ring on the downloads button: the running downloads' progress.
    void showRingProgress();
    void finishDelete(bool confirmed);
    // Scrolls the row, once it is laid out, so the shown Space's button is in sight.
    void revealActive();

    BrowserStore& store_;
    WindowPopoversModel& popovers_;
    SpaceSetupModel& setup_;
    CommandPaletteModel& palette_;
    std::function<void(const Uuid&)> onSelectSpace_;
    Gtk::Button* downloadsButton_ = nullptr;
    Gtk::DrawingArea* progressRing_ = nullptr;
    Gtk::Popover* downloadsPopover_ = nullptr;
    DownloadsPopoverView* downloadsView_ = nullptr;
    Gtk::ScrolledWindow* spaceArea_ = nullptr;
    Gtk::Box* spaceRow_ = nullptr;
    std::unordered_map<Uuid, Gtk::Widget*> spaceButtons_;
    std::optional<Uuid> shownActiveSpaceID_;
    ScopedTickCallback revealTick_;
    Gtk::Button* addSpaceButton_ = nullptr;
    Gtk::Popover* actionMenu_ = nullptr;
    std::optional<BrowserSpace> deletingSpace_;
    std::unique_ptr<Gtk::MessageDialog> deleteAlert_;
    std::optional<double> ringProgress_;
    sigc::connection storeConnection_, downloadsConnection_, progressConnection_;
    Glib::RefPtr<Gtk::GestureClick> unaskedClick_;
    sigc::connection unaskedWindowActive_;
};

} // namespace orvane::views
