/*
 * Assembles the assistant panel and keeps it in step with the window's KivoSidebarModel. The
 * constructor lays out the conversation, the top bar over it and the composer below, subscribes to
 * the model and then catches up with its current state. After that, the example prompts and dialog
 * answers call the model, and the model's change signals make the refresh functions show or close
 * what is needed. Map, unmap and dialog handlers check the model's lifetime token before they use
 * it. A testing state is published while the panel is mapped and emptied when it is unmapped.
 */
#include "views/assistant/KivoSidebarView.h"

#include "models/BrowserAgentPolicy.h"
#include "platform/Localization.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/KivoSidebarModel.h"
#include "views/assistant/AISidebarExamplePromptButton.h"
#include "views/assistant/AISidebarImagePreviewSheet.h"
#include "views/assistant/AISidebarTopBarIconButton.h"
#include "views/assistant/KivoSidebarStyle.h"
#include "views/ui/InitialTourPopover.h"
#include "views/ui/SymbolImage.h"

#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/layoutmanager.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/overlay.h>

#include <map>

namespace orvane::views {

namespace {

// The top bar's height with the room above and below it; the conversation
// starts under it and scrolls beneath it.
constexpr int topBarHeight = 8 + 34 + 4;

// The panel's one column: as wide as the window makes the panel (its size
// request), never as wide as a long line of text would like.
class PanelLayout : public Gtk::LayoutManager {
public:
    // Takes over the new object's own reference instead of adding one.
    static Glib::RefPtr<PanelLayout> create() { return Glib::make_refptr_for_instance(new PanelLayout()); }

protected:
    PanelLayout() : Glib::ObjectBase("OrvaneKivoPanelLayout") {}
    Gtk::SizeRequestMode get_request_mode_vfunc(const Gtk::Widget&) const override {
        // The column holds wrapped labels, so its height depends on its width; the vertical
        // measure then gets that width in forSize.
        return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
    }
    void measure_vfunc(const Gtk::Widget& widget, Gtk::Orientation orientation, int forSize, int& minimum,
                       int& natural, int& minimumBaseline, int& naturalBaseline) const override {
        minimum = natural = 0;
        // -1 means no baseline; these values stand if the panel has no child.
        minimumBaseline = naturalBaseline = -1;
        if (const auto* column = widget.get_first_child())
            column->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        // A column that needs 300 and would like 900 reports 300 for both, so a long line cannot
        // widen the panel.
        if (orientation == Gtk::Orientation::HORIZONTAL)
            natural = minimum;
    }
    void allocate_vfunc(const Gtk::Widget& widget, int width, int height, int baseline) override {
        // The column gets the whole area. The cast is needed because the widget arrives const,
        // though its child has to be allocated.
        if (auto* column = const_cast<Gtk::Widget*>(widget.get_first_child()))
            column->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }
};

} // namespace

KivoSidebarView::KivoSidebarView(BrowserWindowModel& window, std::function<void()> onClose,
                                 std::function<void(const std::string&)> onTestingState)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), model_(window.kivoSidebar()),
      publishTestingState_(std::move(onTestingState)) {
    installKivoSidebarStyle();
    // Replaces the box's own layout. PanelLayout measures and places only the first child, so the
    // parts go into one column rather than straight into the panel.
    set_layout_manager(PanelLayout::create());
    set_name("agent-sidebar");
    add_css_class("orvane-assistant-panel");
    set_halign(Gtk::Align::END);
    set_valign(Gtk::Align::FILL);
    set_overflow(Gtk::Overflow::HIDDEN);

    // The conversation area, its top bar laid over it, then the composer.
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    auto* area = Gtk::make_managed<Gtk::Overlay>();
    // The conversation area takes the height that the composer leaves.
    area->set_vexpand(true);
    area->set_child(makeConversation());
    area->add_overlay(makeTopBar(window, std::move(onClose)));
    column->append(*area);
    column->append(makeComposer());
    append(*column);

    observers_.emplace_back(
        model_.pendingBrowserControl.signalChanged().connect([this] { refreshAgentPrompts(); }));
    observers_.emplace_back(
        model_.pendingSensitiveAgentAction.signalChanged().connect([this] { refreshAgentPrompts(); }));
    observers_.emplace_back(
        model_.isFileImporterPresented.signalChanged().connect([this] { refreshFileImporter(); }));
    observers_.emplace_back(
        model_.presentedImagePreview.signalChanged().connect([this] { refreshImagePreview(); }));
    installDropTarget();

    // The window's model may go before its widgets are taken down.
    signal_map().connect([this, alive = model_.lifetimeToken()] {
        if (!alive.isAlive())
            return;
        model_.panelAppeared();
        publishTestingState();
    });
    // By now the widget no longer counts as mapped, so publishTestingState() would return early.
    // The empty state is therefore published here directly, and only if it was not the last one
    // told.
    signal_unmap().connect([this, alive = model_.lifetimeToken()] {
        if (!alive.isAlive())
            return;
        model_.panelDisappeared();
        if (publishTestingState_ && publishedTestingState_ != "") {
            publishedTestingState_ = "";
            publishTestingState_("");
        }
    });
    // Without a callback these connections are not made at all.
    if (publishTestingState_) {
        for (auto* changed : {&model_.messages.signalChanged(), &model_.signalContextChipsChanged()})
            observers_.emplace_back(changed->connect([this] { publishTestingState(); }));
        observers_.emplace_back(model_.messages.signalItemsChanged().connect(
            [this](const ItemChanges&) { publishTestingState(); }));
    }
    // The signals tell of later changes only; what the model already holds when the panel is built
    // is picked up here.
    messagesChanged();
    refreshAgentPrompts();
}

// Read afresh at each change while the panel is shown; told only when it differs.
void KivoSidebarView::publishTestingState() {
    if (!publishTestingState_ || !get_mapped())
        return;
    auto state = model_.uiTestingAgentState();
    if (state == publishedTestingState_)
        return;
    // Recorded before the callback runs, so a change raised from inside it is compared with the
    // new state.
    publishedTestingState_ = state;
    publishTestingState_(state);
}

KivoSidebarView::~KivoSidebarView() {
    if (fileChooser_)
        fileChooser_->hide();
}

// --- top bar and empty state -------------------------------------------------------

Gtk::Widget& KivoSidebarView::makeTopBar(BrowserWindowModel& window, std::function<void()> onClose) {
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    bar->set_name("agent-top-bar");
    // Keeps the bar at the top of the overlay instead of stretching it over the whole
    // conversation.
    bar->set_valign(Gtk::Align::START);
    bar->set_size_request(-1, 34);
    bar->set_margin_start(14);
    bar->set_margin_end(14);
    bar->set_margin_top(8);
    bar->set_margin_bottom(4);
    auto& preferences = window.store().preferences();
    auto* newConversation = Gtk::make_managed<AISidebarTopBarIconButton>(
        "square.and.pencil", tr("New Kivo Conversation"), 15, std::nullopt, preferences,
        [this] { model_.startNewConversation(); });
    newConversation->set_name("agent-new-conversation-button");
    bar->append(*newConversation);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    // Pushes the close button to the trailing edge.
    spacer->set_hexpand(true);
    spacer->set_can_target(false);
    bar->append(*spacer);
    auto* close = Gtk::make_managed<AISidebarTopBarIconButton>(
        "xmark", tr("Close Kivo Sidebar"), 18, ShortcutDefinition(ShortcutDefinition::toggleAISidebar),
        preferences, std::move(onClose));
    close->set_name("agent-close-button");
    bar->append(*close);
    initialTourPopover(*bar, InitialTourTip::ask, window, TourArrowEdge::trailing);
    return *bar;
}

Gtk::Widget& KivoSidebarView::makeEmptyState() {
    auto* state = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    state->set_name("agent-empty-state");
    state->set_margin_start(26);
    state->set_margin_end(26);
    state->set_halign(Gtk::Align::FILL);
    auto* symbol = Gtk::make_managed<SymbolImage>("at", 28);
    symbol->add_css_class("kivo-empty-symbol");
    symbol->set_halign(Gtk::Align::CENTER);
    state->append(*symbol);
    auto* title = Gtk::make_managed<Gtk::Label>(tr("Ask about this page or another tab"));
    title->add_css_class("kivo-empty-title");
    title->set_wrap(true);
    title->set_justify(Gtk::Justification::CENTER);
    state->append(*title);
    auto* subtitle = Gtk::make_managed<Gtk::Label>(tr("Type @ to mention a tab"));
    subtitle->add_css_class("kivo-empty-subtitle");
    subtitle->set_wrap(true);
    subtitle->set_justify(Gtk::Justification::CENTER);
    state->append(*subtitle);

    // The symbol of each example prompt, by its identifier.
    static const std::map<std::string, const char*> symbols{{"agent-example-summarize", "text.alignleft"},
                                                            {"agent-example-explain", "list.bullet"},
                                                            {"agent-example-compare", "square.on.square"}};
    auto* examples = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    for (const auto& example : KivoSidebarModel::examplePrompts()) {
        // Copied into the handler, which runs long after this loop has ended.
        const std::string identifier = example.identifier;
        auto symbol = symbols.find(identifier);
        // An example whose identifier is not in the table gets "sparkles".
        auto* button = Gtk::make_managed<AISidebarExamplePromptButton>(
            tr(example.title), symbol == symbols.end() ? "sparkles" : symbol->second,
            [this, identifier] { model_.runExamplePrompt(identifier); });
        button->set_name(identifier);
        examples->append(*button);
    }
    // 260 wide; the panel's narrowest width leaves room for it.
    examples->set_size_request(260, -1);
    examples->set_halign(Gtk::Align::CENTER);
    examples->set_margin_top(8);
    state->append(*examples);

    // At least 60 above and below it, centred in what is left.
    auto* area = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    // The top bar covers the first 46 of the overlay, so the centring starts below it.
    area->set_margin_top(topBarHeight);
    // The order is spacer, state, spacer, and the two spacers share the spare height. With 800 in
    // all and a state 300 high, 800 - 46 - 300 = 454 leaves 227 for each.
    for (int i = 0; i < 2; ++i) {
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_vexpand(true);
        spacer->set_size_request(-1, 60);
        if (i == 1)
            area->append(*state);
        area->append(*spacer);
    }
    return *area;
}

// --- the agent's questions ------------------------------------------------------------

namespace {

// Builds a modal question without buttons. The caller owns the result, adds the buttons and the
// response handler, and presents it.
std::unique_ptr<Gtk::MessageDialog> agentDialog(Gtk::Widget& host, const std::string& name,
                                                const std::string& title, const std::string& message,
                                                const char* messageName) {
    auto dialog = std::make_unique<Gtk::MessageDialog>(title, false, Gtk::MessageType::QUESTION,
                                                       Gtk::ButtonsType::NONE, true);
    dialog->set_name(name);
    // Plain text: characters such as < and & in the message are shown as they are.
    dialog->set_secondary_text(message, false);
    // The message label carries the identifier tests and assistive tools find.
    int labels = 0;
    // The message area holds the title's label and then the secondary text's, so the second label
    // found is the message.
    for (auto* child = dialog->get_message_area()->get_first_child(); child;
         child = child->get_next_sibling())
        if (auto* label = dynamic_cast<Gtk::Label*>(child); label && ++labels == 2)
            label->set_name(messageName);
    // Closing it (Escape too) is its cancel button's answer; it goes only
    // once the question is settled.
    dialog->set_hide_on_close(true);
    // Stays above the panel's window when the panel is in one.
    if (auto* window = dynamic_cast<Gtk::Window*>(host.get_root()))
        dialog->set_transient_for(*window);
    return dialog;
}

} // namespace

// Brings both dialogs in line with the model and may run repeatedly: a new question gets a dialog,
// one already on show is left alone, and a settled one has its dialog closed. An answer only calls
// the model; the dialog goes when the pending value is cleared and this function runs again.
void KivoSidebarView::refreshAgentPrompts() {
    const auto& control = model_.pendingBrowserControl();
    if (control && !permissionDialog_) {
        permissionDialog_ = agentDialog(
            *this, "kivo-page-action-permission", tr("Let Kivo take control of this browser tab?"),
            model_.browserControlPermissionMessage(), "kivo-page-action-permission-message");
        permissionDialog_->add_button(tr("Cancel"), Gtk::ResponseType::CANCEL)
            ->set_name("agent-cancel-task-button");
        permissionDialog_->add_button(tr("Allow This Task"), Gtk::ResponseType::ACCEPT)
            ->set_name("agent-allow-task-button");
        permissionDialog_->signal_response().connect([this, alive = model_.lifetimeToken()](int response) {
            if (!alive.isAlive())
                return;
            // Each response other than ACCEPT cancels, which includes closing the dialog, since
            // that arrives as a response value of its own.
            if (response == int(Gtk::ResponseType::ACCEPT))
                model_.approvePendingControl();
            else
                model_.cancelPendingBrowserControl();
        });
        permissionDialog_->present();
    } else if (!control) {
        closeDialog(permissionDialog_);
    }

    const auto& pending = model_.pendingSensitiveAgentAction();
    // Another step waiting asks afresh.
    if (pending && sensitiveDialog_ && sensitiveStepShown_ != pending->id)
        closeDialog(sensitiveDialog_);
    // closeDialog() leaves the pointer null, so a dialog just closed for another step is replaced
    // in this same call.
    if (pending && !sensitiveDialog_) {
        // Remembered to tell steps apart: with step A on show, a pending step B replaces the
        // dialog, while step A again changes nothing.
        sensitiveStepShown_ = pending->id;
        sensitiveDialog_ = agentDialog(*this, "kivo-sensitive-action", tr("Confirm this action?"),
                                       BrowserAgentPolicy::sensitiveConfirmationMessage(pending->action),
                                       "kivo-sensitive-action-message");
        sensitiveDialog_->add_button(tr("Stop"), Gtk::ResponseType::CANCEL)->set_name("agent-stop-button");
        auto* proceed = sensitiveDialog_->add_button(tr("Continue"), Gtk::ResponseType::ACCEPT);
        proceed->set_name("agent-continue-button");
        proceed->add_css_class("destructive-action");
        sensitiveDialog_->signal_response().connect([this, alive = model_.lifetimeToken()](int response) {
            if (!alive.isAlive())
                return;
            // Here too, each response other than Continue stops the step.
            if (response == int(Gtk::ResponseType::ACCEPT))
                model_.approveSensitiveAgentAction();
            else
                model_.stopPendingSensitiveAgentAction();
        });
        sensitiveDialog_->present();
    } else if (!pending) {
        closeDialog(sensitiveDialog_);
    }
}

// The member is null as soon as this returns, while the dialog is hidden now and destroyed later.
// A null dialog is allowed, so callers need no check. A shared_ptr carries it because the idle
// slot has to be copyable, which a lambda holding a unique_ptr is not.
void KivoSidebarView::closeDialog(std::unique_ptr<Gtk::MessageDialog>& dialog) {
    if (!dialog)
        return;
    dialog->hide();
    // The dialog may be answering right now: it goes once its handler has returned.
    Glib::signal_idle().connect_once([gone = std::shared_ptr<Gtk::MessageDialog>(std::move(dialog))] {});
}

} // namespace orvane::views
