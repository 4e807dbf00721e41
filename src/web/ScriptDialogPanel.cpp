/*
 * Lays a page's script dialog over the page and hands back one answer. The constructor nests a
 * card in a column in a scroller, and adds the message, field, checkbox and Cancel button only
 * where the question calls for them. The buttons, Enter in the field and Escape end in respond(),
 * which collects the Answer and gives up the callback before running it. The kind is kept because
 * respond() and focusDefault() still need it once the question is gone.
 */
#include "web/ScriptDialogPanel.h"

#include "platform/GObjectRef.h"
#include "platform/Localization.h"

#include <gtkmm/eventcontrollerkey.h>

#include <glib.h>

namespace orvane {

namespace {

// A page can hand over a text of any length; the panel shows its start.
constexpr glong shownMessageLength = 3000;

std::string shownMessage(const std::string& message) {
    // Counting and cutting by character below need valid UTF-8, so text that fails the check
    // leaves here, repaired.
    if (!g_utf8_validate(message.data(), static_cast<gssize>(message.size()), nullptr))
        return GLibString(g_utf8_make_valid(message.data(), static_cast<gssize>(message.size()))).get();
    if (g_utf8_strlen(message.data(), static_cast<gssize>(message.size())) <= shownMessageLength)
        return message;
    // Characters are counted, not bytes, so the cut cannot split one: a text of 3001 gives its
    // first 3000 and an ellipsis, while one of exactly 3000 was returned whole above.
    const char* end = g_utf8_offset_to_pointer(message.data(), shownMessageLength);
    return std::string(message.data(), end) + "\u2026";
}

} // namespace

ScriptDialogPanel::ScriptDialogPanel(const Question& question, std::function<void(const Answer&)> onAnswer)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), kind_(question.kind), onAnswer_(std::move(onAnswer)),
      column_(Gtk::Orientation::VERTICAL, 0), card_(Gtk::Orientation::VERTICAL, 10),
      buttons_(Gtk::Orientation::HORIZONTAL, 8) {
    set_name("javascript-panel");
    add_css_class("orvane-script-dialog-scrim");
    set_hexpand(true);
    set_vexpand(true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   question.title.c_str(), -1);

    // Scrolls rather than overflows a small pane or the mini player.
    scroller_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_hexpand(true);
    scroller_.set_vexpand(true);
    scroller_.set_child(column_);
    append(scroller_);

    card_.add_css_class("orvane-script-dialog");
    card_.set_halign(Gtk::Align::CENTER);
    card_.set_valign(Gtk::Align::START);
    card_.set_margin_top(56);
    card_.set_margin_bottom(16);
    card_.set_margin_start(16);
    card_.set_margin_end(16);
    card_.set_size_request(340, -1);
    column_.append(card_);

    title_.set_name("javascript-panel-title");
    title_.set_text(question.title);
    title_.add_css_class("orvane-script-dialog-title");
    title_.set_xalign(0);
    title_.set_wrap(true);
    title_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title_.set_max_width_chars(48);
    card_.append(title_);

    const std::string message = shownMessage(question.message);
    // Without a text the message label gets no parent and takes no room in the card.
    if (!message.empty()) {
        message_.set_name("javascript-panel-message");
        // Set as plain text, so markup in the page's words shows as typed.
        message_.set_text(message);
        message_.set_xalign(0);
        message_.set_wrap(true);
        message_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        message_.set_max_width_chars(56);
        message_.set_selectable(true);
        messageScroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        // The message takes its natural height up to 280 pixels and scrolls beyond that, so a long
        // text does not push the buttons far down.
        messageScroller_.set_propagate_natural_height(true);
        messageScroller_.set_max_content_height(280);
        messageScroller_.set_child(message_);
        card_.append(messageScroller_);
    }

    if (kind_ == Kind::prompt) {
        field_.set_name("javascript-panel-field");
        field_.set_text(question.defaultText);
        field_.signal_activate().connect([this] { respond(true); });
        card_.append(field_);
    }

    if (question.offersToStopDialogs) {
        stopDialogs_.set_name("javascript-panel-stop");
        stopDialogs_.set_label(tr("Don't let this page show more dialogs"));
        card_.append(stopDialogs_);
    }

    const bool leavePage = kind_ == Kind::leavePage;
    buttons_.set_halign(Gtk::Align::END);
    buttons_.set_margin_top(4);
    // An alert has no Cancel button, though Escape still answers it as not confirmed.
    if (kind_ != Kind::alert) {
        cancel_.set_name("javascript-panel-cancel");
        cancel_.set_label(leavePage ? tr("Stay on Page") : tr("Cancel"));
        cancel_.signal_clicked().connect([this] { respond(false); });
        buttons_.append(cancel_);
    }
    confirm_.set_name("javascript-panel-ok");
    confirm_.set_label(leavePage                   ? tr("Leave Page")
                       : kind_ == Kind::resendForm ? tr("Send Again")
                                                   : tr("OK"));
    confirm_.add_css_class("suggested-action");
    confirm_.signal_clicked().connect([this] { respond(true); });
    buttons_.append(confirm_);
    card_.append(buttons_);

    // Keys pressed in the field or on a button bubble up to the panel, so Escape works while the
    // focus is inside it. Returning true ends the key's way here; other keys pass on.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape)
                return false;
            respond(false);
            return true;
        },
        false);
    add_controller(keys);
}

void ScriptDialogPanel::respond(bool confirmed) {
    if (!onAnswer_)
        return;
    Answer answer;
    answer.confirmed = confirmed;
    // A confirmed prompt with an emptied field answers with an empty string, a cancelled one with
    // no text at all.
    if (kind_ == Kind::prompt && confirmed)
        answer.text = field_.get_text();
    // The checkbox has a parent only if the constructor added it; when it was not offered, the
    // answer is false.
    answer.stopsDialogs = stopDialogs_.get_parent() && stopDialogs_.get_active();
    // The answer may let the panel go: nothing of it is touched afterwards.
    auto onAnswer = std::move(onAnswer_);
    // Moving from a std::function leaves its state unspecified. Setting it to null is what lets
    // the check at the top stop a second answer, even one given from inside the callback.
    onAnswer_ = nullptr;
    onAnswer(answer);
}

void ScriptDialogPanel::focusDefault() {
    if (kind_ == Kind::prompt) {
        field_.grab_focus();
        // An end of -1 selects to the end of the text, so typing replaces the default.
        field_.select_region(0, -1);
    } else {
        confirm_.grab_focus();
    }
}

} // namespace orvane
