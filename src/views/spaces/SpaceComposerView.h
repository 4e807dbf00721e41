#pragma once

#include "platform/ScopedConnection.h"
#include "stores/SpaceComposer.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <sigc++/connection.h>

namespace orvane {
class BrowserWindowModel;
}

namespace orvane::views {

class SpaceIconPreview;

// The Space composer the sidebar shows in place of its browsing content: it
// creates a Space, edits one, or sets up the first one, through its form.
class SpaceComposerView : public Gtk::Box {
public:
    SpaceComposerView(BrowserWindowModel& model, SpaceComposerMode mode);
    ~SpaceComposerView() override;

    SpaceComposer& composer() { return composer_; }

private:
    Gtk::Widget* makeHeader();
    Gtk::Widget* makeNameRow();
    Gtk::Widget* makeProfileRow();
    Gtk::Widget* makeThemeButton();
    void refresh();

    BrowserWindowModel& model_;
    SpaceComposer composer_;
    Gtk::Entry* nameField_ = nullptr;
    Gtk::Button* iconButton_ = nullptr;
    SpaceIconPreview* iconPreview_ = nullptr;
    Gtk::Label* profilePill_ = nullptr;
    Gtk::Button* profileButton_ = nullptr;
    Gtk::Widget* themeDot_ = nullptr;
    Gtk::Button* primaryButton_ = nullptr;
    Gtk::Popover* iconPicker_ = nullptr;
    Gtk::Popover* profilePicker_ = nullptr;
    Gtk::Popover* themeEditor_ = nullptr;
    bool hasAppeared_ = false;
    ScopedConnection nameChanged_, focusIdle_;
};

} // namespace orvane::views
