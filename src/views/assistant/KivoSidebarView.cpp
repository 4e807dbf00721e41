#include "views/assistant/KivoSidebarView.h"

#include "models/BrowserAgentPolicy.h"
#include "platform/Localization.h"
#include "stores/BrowserWindowModel.h"
#include "stores/KivoSidebarModel.h"
#include "views/ui/InitialTourPopover.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace orvane::views {

KivoSidebarView::KivoSidebarView(BrowserWindowModel& window, std::function<void()> onClose)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8), model_(window.assistant()) {
    set_name("assistant-sidebar");
    add_css_class("orvane-assistant-panel");
    set_halign(Gtk::Align::END);
    set_valign(Gtk::Align::FILL);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->set_name("assistant-sidebar-top-bar");
    // The assistant's name, never translated.
    auto* title = Gtk::make_managed<Gtk::Label>("Kivo");
    title->set_hexpand(true);
    title->set_xalign(0);
    auto* close = Gtk::make_managed<Gtk::Button>();
    close->set_icon_name("window-close-symbolic");
    close->set_name("assistant-sidebar-close");
    close->signal_clicked().connect(std::move(onClose));
    header->append(*title);
    header->append(*close);
    append(*header);
    initialTourPopover(*header, InitialTourTip::ask, window, TourArrowEdge::trailing);

    messageList_.set_name("agent-message-list");
    messageList_.set_margin(8);
    scroller_.set_child(messageList_);
    scroller_.set_vexpand(true);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    append(scroller_);

    agentPrompt_.set_margin(8);
    append(agentPrompt_);

    auto* composer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    composer->set_margin(8);
    field_.set_name("agent-input-field");
    field_.set_hexpand(true);
    field_.set_placeholder_text(tr("Tell Kivo what to do..."));
    field_.signal_changed().connect([this] {
        if (field_.get_text().raw() != model_.prompt())
            model_.setPrompt(field_.get_text());
    });
    field_.signal_activate().connect([this] { send(); });
    auto* sendButton = Gtk::make_managed<Gtk::Button>();
    sendButton->set_name("agent-send-button");
    sendButton->set_icon_name("go-up-symbolic");
    sendButton->signal_clicked().connect([this] { send(); });
    composer->append(field_);
    composer->append(*sendButton);
    append(*composer);

    observers_.emplace_back(model_.messages.signalChanged().connect([this] { refreshMessages(); }));
    observers_.emplace_back(model_.prompt.signalChanged().connect([this] { refreshPrompt(); }));
    observers_.emplace_back(
        model_.pendingBrowserControl.signalChanged().connect([this] { refreshAgentPrompt(); }));
    observers_.emplace_back(
        model_.pendingSensitiveAgentAction.signalChanged().connect([this] { refreshAgentPrompt(); }));
    observers_.emplace_back(model_.isPromptFocused.signalChanged().connect([this] {
        if (model_.isPromptFocused() && !field_.has_focus())
            field_.grab_focus();
    }));
    // The window's model may go before its widgets are taken down.
    signal_map().connect([this, alive = model_.lifetimeToken()] {
        if (alive.isAlive())
            model_.panelAppeared();
    });
    signal_unmap().connect([this, alive = model_.lifetimeToken()] {
        if (alive.isAlive())
            model_.panelDisappeared();
    });
    refreshMessages();
    refreshAgentPrompt();
}

// The agent's two questions: whether it may take the tab, and whether a
// sensitive step may go ahead.
void KivoSidebarView::refreshAgentPrompt() {
    while (auto* child = agentPrompt_.get_first_child())
        agentPrompt_.remove(*child);
    auto ask = [this](const std::string& title, const std::string& message, const char* messageName,
                      const std::string& allow, const char* allowName, std::function<void()> onAllow,
                      const std::string& deny, const char* denyName, std::function<void()> onDeny) {
        auto* heading = Gtk::make_managed<Gtk::Label>(title);
        heading->set_xalign(0);
        heading->set_wrap(true);
        heading->set_max_width_chars(40);
        auto* text = Gtk::make_managed<Gtk::Label>(message);
        text->set_name(messageName);
        text->set_xalign(0);
        text->set_wrap(true);
        // Wraps at the panel's width instead of widening it.
        text->set_max_width_chars(40);
        auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        buttons->set_halign(Gtk::Align::END);
        auto* no = Gtk::make_managed<Gtk::Button>(deny);
        no->set_name(denyName);
        no->signal_clicked().connect(std::move(onDeny));
        auto* yes = Gtk::make_managed<Gtk::Button>(allow);
        yes->set_name(allowName);
        yes->signal_clicked().connect(std::move(onAllow));
        buttons->append(*no);
        buttons->append(*yes);
        agentPrompt_.append(*heading);
        agentPrompt_.append(*text);
        agentPrompt_.append(*buttons);
    };
    if (model_.pendingBrowserControl())
        ask(
            tr("Let Kivo take control of this browser tab?"),
            tr("Kivo can control this tab only for the task you just requested. Sensitive actions still "
               "require "
               "confirmation."),
            "kivo-page-action-permission-message", tr("Allow This Task"), "agent-allow-task-button",
            [this] { model_.approvePendingControl(); }, tr("Cancel"), "agent-cancel-task-button",
            [this] { model_.cancelPendingBrowserControl(); });
    else if (const auto& pending = model_.pendingSensitiveAgentAction())
        ask(
            tr("Confirm this action?"), BrowserAgentPolicy::sensitiveConfirmationMessage(pending->action),
            "kivo-sensitive-action-message", tr("Continue"), "agent-continue-button",
            [this] { model_.approveSensitiveAgentAction(); }, tr("Stop"), "agent-stop-button",
            [this] { model_.stopPendingSensitiveAgentAction(); });
    agentPrompt_.set_visible(agentPrompt_.get_first_child() != nullptr);
}

void KivoSidebarView::send() {
    model_.setPrompt(field_.get_text());
    model_.submitPrompt();
}

void KivoSidebarView::refreshPrompt() {
    if (field_.get_text().raw() != model_.prompt())
        field_.set_text(model_.prompt());
}

void KivoSidebarView::refreshMessages() {
    while (auto* row = messageList_.get_first_child())
        messageList_.remove(*row);
    for (const auto& message : model_.messages()) {
        const bool isUser = message.role == AISidebarMessageRole::user;
        std::string text = message.text;
        if (message.transientStatus)
            text += (text.empty() ? "" : "\n") + *message.transientStatus;
        if (text.empty() && message.isStreaming)
            text = "…";
        auto* row = Gtk::make_managed<Gtk::Label>(text);
        row->set_name(isUser ? "user-message-bubble" : "agent-message");
        row->set_wrap(true);
        row->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        row->set_xalign(isUser ? 1 : 0);
        row->set_halign(isUser ? Gtk::Align::END : Gtk::Align::FILL);
        row->set_selectable(true);
        messageList_.append(*row);
    }
}

} // namespace orvane::views
