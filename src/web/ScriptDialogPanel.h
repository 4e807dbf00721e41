#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <optional>
#include <string>

namespace orvane {

// A page's alert, confirm, prompt or leave-page question, or whether to
// send its form again, laid over its own page: it holds that page only,
// while the window, the other tabs and the other windows stay usable, and
// closing the tab is always possible.
class ScriptDialogPanel : public Gtk::Box {
public:
    enum class Kind { alert, confirm, prompt, leavePage, resendForm };

    struct Question {
        Kind kind = Kind::alert;
        std::string title;
        std::string message;
        std::string defaultText; // a prompt's field
        // From a page's second dialog on: the user may stop the page's dialogs.
        bool offersToStopDialogs = false;
    };

    struct Answer {
        bool confirmed = false;
        std::optional<std::string> text; // a prompt answered with OK
        bool stopsDialogs = false;
    };

    ScriptDialogPanel(const Question& question, std::function<void(const Answer&)> onAnswer);

    // The user's answer; the first one counts, later ones do nothing.
    void respond(bool confirmed);
    // The keyboard goes to the prompt's field, else to the default button.
    void focusDefault();

private:
    Kind kind_;
    std::function<void(const Answer&)> onAnswer_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_;
    Gtk::Box card_;
    Gtk::Label title_;
    Gtk::ScrolledWindow messageScroller_;
    Gtk::Label message_;
    Gtk::Entry field_;
    Gtk::CheckButton stopDialogs_;
    Gtk::Box buttons_;
    Gtk::Button cancel_;
    Gtk::Button confirm_;
};

} // namespace orvane
