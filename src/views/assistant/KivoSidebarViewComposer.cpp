// The composer: the "@" menu over the input box, which holds the context
// chips, the prompt field with its three buttons and the dictation row.

#include "views/assistant/KivoSidebarView.h"

#include "platform/Localization.h"
#include "platform/UnicodeText.h"
#include "stores/AISidebarSpeechController.h"
#include "stores/KivoSidebarModel.h"
#include "views/assistant/AISidebarComposerIconButton.h"
#include "views/assistant/AISidebarComposerSendButton.h"
#include "views/assistant/AISidebarContextChipView.h"
#include "views/assistant/AISidebarMentionButton.h"
#include "views/assistant/AISidebarSpeechWaveformView.h"
#include "views/ui/Accessibility.h"
#include "views/ui/ButtonTreatment.h"
#include "views/ui/CssClass.h"
#include "views/ui/SymbolImage.h"

#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/separator.h>
#include <gtkmm/viewport.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include <algorithm>

namespace orvane::views {

namespace {

// Used twice: fitPromptHeight caps the field's height with it and updatePromptScrolling allows a
// scroll bar above it. Both must use the same number, or the bar would come before or after the
// field stops growing.
constexpr int promptLines = 4;
// The send button's side: a one-line prompt is as tall, its text in the middle.
constexpr int inputRowHeight = 34;

// The label is managed, so the menu's box owns it: refreshMentionMenu only has to remove it from
// the box to be rid of it.
Gtk::Label* menuHeading(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("kivo-menu-heading");
    label->set_xalign(0);
    return label;
}

// A row that only scrolls sideways takes the wheel's turns as sideways
// steps too; sideways strokes of a touchpad it scrolls by itself.
void scrollsSidewaysUnderTheWheel(Gtk::ScrolledWindow& scroller) {
    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    // Capturing lets this controller see the scroll before the scrolled window's own handling.
    // Whatever it declines with false still goes on to that handling.
    scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The controller is captured as a plain pointer because a counted reference inside its own
    // signal handler would keep it alive for good. The scroller owns the controller, so both exist
    // whenever the handler runs.
    scroll->signal_scroll().connect(
        [&scroller, raw = scroll.get()](double dx, double dy) {
            // Sideways strokes, exact diagonals and a scroll of 0 by 0 are left to the scroller;
            // only a mostly vertical movement is turned sideways.
            if (std::abs(dy) <= std::abs(dx))
                return false;
            auto adjustment = scroller.get_hadjustment();
            const double page = adjustment->get_page_size();
            // The step GTK takes for one turn of the wheel.
            const double step = raw->get_unit() == Gdk::ScrollUnit::WHEEL ? std::pow(page, 2.0 / 3.0) : 1.0;
            // With a page 300 pixels wide, one turn of the wheel (dy = 1) moves the row by
            // 300^(2/3), about 45 pixels, while a touchpad's dy counts as pixels. The last
            // position is upper - page, since the adjustment's value is the left edge of what is
            // shown.
            adjustment->set_value(std::clamp(adjustment->get_value() + dy * step, adjustment->get_lower(),
                                             adjustment->get_upper() - page));
            // The turn is consumed even when the row is already at its end, so it does not start
            // scrolling something else around the chips.
            return true;
        },
        false);
    scroller.add_controller(scroll);
}

} // namespace

// Widgets are built first, then the observers are connected, then each part is drawn once. The
// refresh methods dereference pointers such as placeholder_, sendButton_ and micButton_, which
// makeInputSurface sets, so none of them may run before it. It adds member widgets and observers,
// so it is meant to run once per view.
Gtk::Widget& KivoSidebarView::makeComposer() {
    auto* area = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    area->set_margin_start(12);
    area->set_margin_end(12);
    area->set_margin_bottom(12);

    mentionMenu_.set_name("agent-mention-menu");
    mentionMenu_.add_css_class("kivo-mention-menu");
    mentionMenu_.set_hexpand(true);
    mentionRevealer_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_UP);
    mentionRevealer_.set_transition_duration(150);
    mentionRevealer_.set_child(mentionMenu_);
    mentionRevealer_.set_reveal_child(false);
    area->append(mentionRevealer_);
    // Why the last attachment was refused, under the box it would have joined.
    attachmentNotice_ = Gtk::make_managed<Gtk::Label>();
    attachmentNotice_->set_name("agent-attachment-notice");
    attachmentNotice_->add_css_class("kivo-attachment-notice");
    attachmentNotice_->set_xalign(0);
    attachmentNotice_->set_wrap(true);
    // A wrapping label asks for a natural width that follows its text. Asking for one character
    // instead keeps a long notice from widening the panel; it wraps to the width it is given.
    attachmentNotice_->set_max_width_chars(1);
    attachmentNotice_->set_margin_start(4);
    area->append(makeInputSurface());
    area->append(*attachmentNotice_);

    observers_.emplace_back(model_.prompt.signalChanged().connect([this] {
        refreshPrompt();
        refreshSendButton();
        refreshMentionMenu();
    }));
    observers_.emplace_back(
        model_.isMentionMenuPresented.signalChanged().connect([this] { refreshMentionMenu(); }));
    observers_.emplace_back(
        model_.selectedMentionIndex.signalChanged().connect([this] { refreshMentionMenu(); }));
    observers_.emplace_back(model_.signalMentionOptionsChanged().connect([this] { refreshMentionMenu(); }));
    observers_.emplace_back(model_.signalContextChipsChanged().connect([this] { refreshChips(); }));
    observers_.emplace_back(
        model_.attachmentNotice.signalChanged().connect([this] { refreshAttachmentNotice(); }));
    // The send button depends on two model values, the prompt and this count, so each of them has
    // an observer that refreshes it.
    observers_.emplace_back(
        model_.pendingAttachmentCount.signalChanged().connect([this] { refreshSendButton(); }));
    // Focus is kept in step in both directions: the focus controller in makeInputSurface reports
    // to the model, and here the model can ask for the focus. The has_focus test ends the round
    // trip when the field itself reported the change. A change to false leaves the keyboard focus
    // where it is.
    observers_.emplace_back(model_.isPromptFocused.signalChanged().connect([this] {
        if (model_.isPromptFocused() && !promptView_.has_focus())
            promptView_.grab_focus();
    }));
    auto& speech = model_.speechController();
    // The list holds addresses, so each signalChanged() must return a reference to a lasting
    // signal, and all four must have the same type.
    for (auto* signal : {&speech.isListening.signalChanged(), &speech.transcript.signalChanged(),
                         &speech.statusMessage.signalChanged(), &speech.elapsedText.signalChanged()})
        observers_.emplace_back(signal->connect([this] { refreshSpeechRow(); }));

    // Observers report only later changes, so the state the model already has is drawn here.
    refreshPrompt();
    refreshSendButton();
    refreshChips();
    refreshMentionMenu();
    refreshSpeechRow();
    refreshAttachmentNotice();
    return *area;
}

void KivoSidebarView::refreshAttachmentNotice() {
    const auto& notice = model_.attachmentNotice();
    // A hidden label also gives up the box's 8 pixels of spacing, so without a notice nothing is
    // left under the input box.
    attachmentNotice_->set_visible(notice.has_value());
    attachmentNotice_->set_text(notice.value_or(""));
}

Gtk::Widget& KivoSidebarView::makeInputSurface() {
    inputSurface_.add_css_class("kivo-input-surface");

    chipRow_.set_name("agent-context-chips");
    chipRow_.set_margin_top(2);
    chipRow_.set_margin_end(2);
    chipScroller_.set_child(chipRow_);
    // Scrolls sideways without scroll indicators; each chip keeps the width
    // of its title rather than all of them shrinking to fit the panel.
    chipScroller_.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    // A box cannot scroll by itself, so set_child wrapped chipRow_ in a viewport, and get_child
    // returns that viewport rather than the row.
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(chipScroller_.get_child()))
        viewport->set_hscroll_policy(Gtk::Scrollable::Policy::NATURAL);
    scrollsSidewaysUnderTheWheel(chipScroller_);
    chipScroller_.set_propagate_natural_height(true);
    chipScroller_.set_has_frame(false);
    inputSurface_.append(chipScroller_);

    auto* input = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    input->set_valign(Gtk::Align::END);

    promptView_.set_name("agent-input-field");
    promptView_.add_css_class("kivo-prompt-field");
    promptView_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    // Tab moves the focus on to the buttons instead of typing a tab character.
    promptView_.set_accepts_tab(false);
    promptView_.set_hexpand(true);
    setAccessibleLabel(promptView_, tr("Tell Kivo what to do..."));
    auto buffer = promptView_.get_buffer();
    // promptEdited uses placeholder_, which is made further down, so nothing may write to the
    // buffer before then.
    buffer->signal_changed().connect([this] { promptEdited(); });
    // The signal comes for every mark, the other end of a selection included; only the insert mark
    // is the caret.
    buffer->signal_mark_set().connect(
        [this](const Gtk::TextBuffer::iterator&, const Glib::RefPtr<Gtk::TextBuffer::Mark>& mark) {
            if (mark == promptView_.get_buffer()->get_insert())
                caretMoved();
        });
    auto keys = Gtk::EventControllerKey::create();
    // The keys must be seen before the text view's own bindings, or Return would already have
    // added a line and the arrows moved the caret by the time the menu is asked.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return promptKeyPressed(keyval, state); },
        false);
    promptView_.add_controller(keys);
    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect([this] { model_.setPromptFocused(true); });
    focus->signal_leave().connect([this] { model_.setPromptFocused(false); });
    promptView_.add_controller(focus);
    // The heights depend on the font that the style gives the field, so they are set as it is
    // realized, before any edit. promptEdited repeats the check, which picks up a later change of
    // font.
    promptView_.signal_realize().connect([this] { fitPromptHeight(); });

    // One line at first, growing to four, then scrolling.
    promptScroller_.set_child(promptView_);
    promptScroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    promptScroller_.set_propagate_natural_height(true);
    promptScroller_.set_has_frame(false);
    promptScroller_.set_hexpand(true);
    auto* field = Gtk::make_managed<Gtk::Overlay>();
    field->set_child(promptScroller_);
    field->set_hexpand(true);
    field->set_valign(Gtk::Align::END);
    placeholder_ = Gtk::make_managed<Gtk::Label>(tr("Tell Kivo what to do..."));
    placeholder_->add_css_class("kivo-prompt-placeholder");
    placeholder_->set_halign(Gtk::Align::START);
    placeholder_->set_valign(Gtk::Align::START);
    // Clicks pass through the placeholder to the text view beneath it.
    placeholder_->set_can_target(false);
    placeholder_->set_ellipsize(Pango::EllipsizeMode::END);
    // The field already carries the same words as its accessible label; a screen reader would
    // otherwise meet them twice.
    hideFromAccessibility(*placeholder_);
    field->add_overlay(*placeholder_);
    input->append(*field);

    auto* plus = Gtk::make_managed<AISidebarComposerIconButton>(
        "plus", tr("Add Context"), [this] { model_.showMentionMenuFromButton(); });
    plus->set_name("agent-add-context-button");
    input->append(*plus);
    micButton_ = Gtk::make_managed<AISidebarComposerIconButton>("mic", tr("Dictate"),
                                                                [this] { model_.handleMicButton(); });
    micButton_->set_name("agent-dictation-button");
    input->append(*micButton_);
    sendButton_ = Gtk::make_managed<AISidebarComposerSendButton>([this] { model_.submitPrompt(); });
    input->append(*sendButton_);
    inputSurface_.append(*input);
    inputSurface_.append(makeSpeechStatusRow());
    return inputSurface_;
}

// The field's text went to the model as typed; the model's own changes
// (a sent prompt, a chosen mention, dictation) come back in refreshPrompt.
void KivoSidebarView::promptEdited() {
    // The placeholder and the height follow every change of the text, including those
    // refreshPrompt writes; only the report to the model below is limited to the user's edits.
    placeholder_->set_visible(promptView_.get_buffer()->size() == 0);
    fitPromptHeight();
    updatePromptScrolling();
    settlePromptScrolling();
    if (writingPrompt_)
        return;
    // The caret goes along with the text because typing moves the insert mark without a mark-set
    // signal, so caretMoved does not hear of it.
    model_.setPrompt(promptView_.get_buffer()->get_text().raw(), caretOffset());
}

// While refreshPrompt writes, the caret passes through positions that belong to neither the user
// nor the model, so they are not reported.
void KivoSidebarView::caretMoved() {
    if (!writingPrompt_)
        model_.setCaret(caretOffset());
}

// The offset counts characters, not bytes: after "é" it is 1, though the letter takes two bytes in
// UTF-8. refreshPrompt reads the model's caret in the same unit.
std::optional<std::size_t> KivoSidebarView::caretOffset() {
    auto buffer = promptView_.get_buffer();
    return std::size_t(buffer->get_insert()->get_iter().get_offset());
}

void KivoSidebarView::refreshPrompt() {
    auto buffer = promptView_.get_buffer();
    // Typed text comes back from the model unchanged and stops here. Writing it again would
    // disturb the caret and selection at every key press.
    if (buffer->get_text().raw() == model_.prompt())
        return;
    // set_text deletes the old text and then inserts the new, and each step reports a change.
    // Without the flag, promptEdited would hand the model the empty text in between and overwrite
    // the prompt being shown.
    writingPrompt_ = true;
    buffer->set_text(model_.prompt());
    const auto caret = model_.promptCaret();
    // The model's caret applies to its new text, so it is placed only after set_text; without one
    // the caret goes to the end.
    buffer->place_cursor(caret ? buffer->get_iter_at_offset(int(*caret)) : buffer->end());
    writingPrompt_ = false;
    placeholder_->set_visible(buffer->size() == 0);
}

void KivoSidebarView::refreshSendButton() {
    // Not while an attachment is still being read: it would miss the question.
    sendButton_->set_sensitive(!UnicodeText::isBlank(model_.prompt()) &&
                               model_.pendingAttachmentCount() == 0);
}

// One line as tall as the input row, its text level with the buttons; four
// of the field's lines at most, then it scrolls.
void KivoSidebarView::fitPromptHeight() {
    // The field's own font: its laid-out lines may still be stale.
    int width = 0, height = 0;
    promptView_.create_pango_layout("Xg")->get_pixel_size(width, height);
    // Runs at every edit, so an unchanged line height ends it early. A height of zero or less is
    // not used either.
    if (height <= 0 || height == lineHeight_)
        return;
    lineHeight_ = height;
    // Rounded up: the field's lines come a pixel shorter than the layout's.
    const int top = std::max(0, (inputRowHeight - lineHeight_ + 1) / 2);
    // A 19 pixel line gets (34 - 19 + 1) / 2 = 8 above and 34 - 19 - 8 = 7 below, so one line
    // fills 34 pixels and four fill 4 * 19 + 15 = 91. A 40 pixel line gets no margins, and the row
    // grows to 40.
    const int bottom = std::max(0, inputRowHeight - lineHeight_ - top);
    promptView_.set_top_margin(top);
    promptView_.set_bottom_margin(bottom);
    placeholder_->set_margin_top(top);
    promptScroller_.set_min_content_height(lineHeight_ + top + bottom);
    promptScroller_.set_max_content_height(promptLines * lineHeight_ + top + bottom);
}

// A scroll bar only for more lines than the field shows: one would flash
// up each time the field grows to its next line.
void KivoSidebarView::updatePromptScrolling() {
    // The lines are counted in a layout of its own, because the view may not have laid out the new
    // text yet. Before the first allocation the width is not positive, and the count stays at one
    // line, without a scroll bar.
    const int width =
        promptView_.get_width() - promptView_.get_left_margin() - promptView_.get_right_margin();
    int lines = 1;
    if (width > 0) {
        auto layout = promptView_.create_pango_layout(promptView_.get_buffer()->get_text());
        // Pango measures in units of 1/1024 pixel, so 200 pixels are set as 204800.
        layout->set_width(width * PANGO_SCALE);
        // Must match the wrap mode set on promptView_, or the lines counted here would differ from
        // those shown.
        layout->set_wrap(Pango::WrapMode::WORD_CHAR);
        lines = layout->get_line_count();
    }
    // Four lines still scroll without a bar; the fifth brings it in.
    promptScroller_.set_policy(Gtk::PolicyType::NEVER,
                               lines > promptLines ? Gtk::PolicyType::AUTOMATIC : Gtk::PolicyType::EXTERNAL);
}

// Lines pasted at once grow the field by several lines in one layout while
// the field still scrolls to its caret, and its scrolling may keep the one
// line it had before: its first lines stay scrolled away above an empty
// space. For a few frames after an edit it is laid out again whenever its
// scrolling disagrees with the height it shows.
void KivoSidebarView::settlePromptScrolling() {
    // Shared, because the callback may be copied and all copies must advance the same counters.
    // Each edit starts with fresh ones.
    auto frames = std::make_shared<std::pair<int, int>>(0, 0); // in all, and since the last disagreement
    promptSettling_.start(promptView_, [this, frames](const Glib::RefPtr<Gdk::FrameClock>&) {
        auto& [all, agreeing] = *frames;
        const int height = promptView_.get_height();
        // The view sizes itself by the lines it has laid out so far, and may
        // not ask again once the rest are: it is measured anew here.
        int minimum = 0, natural = 0, baseline = 0, naturalBaseline = 0;
        promptView_.measure(Gtk::Orientation::VERTICAL, promptView_.get_width(), minimum, natural, baseline,
                            naturalBaseline);
        // The height the field should have: its text and margins, up to the cap. With 19 pixel
        // lines, three lines need 72 of at most 91; a field still 34 high is too short and asks
        // for a new size.
        const int shown = std::min(natural, promptScroller_.get_max_content_height());
        if (height > 0 && shown > height) {
            promptView_.queue_resize();
            agreeing = 0;
        } else if (height > 0 && std::abs(promptScroller_.get_vadjustment()->get_page_size() - height) >= 1) {
            // Here the height is right but the scrolling still works with an older page size, so a
            // new allocation is enough.
            promptView_.queue_allocate();
            agreeing = 0;
        } else {
            ++agreeing;
        }
        // Ends after ten agreeing frames in a row, or after ninety in all even if the two never
        // agree. One disagreement starts the ten again, since a late layout can undo a height that
        // had looked settled.
        return ++all < 90 && agreeing < 10;
    });
}

// True consumes the key, and the text view never sees it; false leaves it to the view's usual
// handling.
bool KivoSidebarView::promptKeyPressed(guint keyval, Gdk::ModifierType state) {
    // The bits are tested one by one because the state also carries others, such as Caps Lock.
    const bool shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
    const bool control = (state & Gdk::ModifierType::CONTROL_MASK) == Gdk::ModifierType::CONTROL_MASK;
    switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        // Shift+Return starts a new line.
        if (shift)
            return false;
        // The menu has the first claim on Return, so choosing a mention does not also send the
        // unfinished prompt.
        if (!model_.performSelectedMention())
            model_.submitPrompt();
        return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        // With the menu closed the arrows move the caret between lines as usual.
        if (!model_.isMentionMenuPresented())
            return false;
        model_.moveMentionSelection(1);
        return true;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        if (!model_.isMentionMenuPresented())
            return false;
        model_.moveMentionSelection(-1);
        return true;
    // Both letters are listed because Shift or Caps Lock turns the key value into the capital one.
    case GDK_KEY_v:
    case GDK_KEY_V:
        // An image on the clipboard is attached, and no text is pasted; so
        // is an image file copied in a file manager.
        if (!control)
            return false;
        // Only the offered formats are checked here, which gives an answer at once; the contents
        // are read later. Image data comes first, so a clipboard that offers both a picture and
        // files attaches the picture.
        if (clipboardOffers(GDK_TYPE_TEXTURE)) {
            pasteImage();
            return true;
        }
        if (clipboardOffers(GDK_TYPE_FILE_LIST)) {
            pasteImageFile();
            // The key has to be answered before the file list has been read. If the list turns out
            // to hold no picture, pasteImageFile starts the text paste itself, through the view's
            // signal and not through this key handler.
            return true;
        }
        return false;
    default:
        return false;
    }
}

// --- chips and the "@" menu ------------------------------------------------------

void KivoSidebarView::refreshChips() {
    // shownChips_ is empty until the first call, and so differs even from an empty list; that
    // first call therefore hides the scroller when there are no chips.
    auto chips = model_.contextChips();
    if (shownChips_ == chips)
        return;
    // A page's new title relabels its chip; only other changes make new ones.
    if (shownChips_ && shownChips_->size() == chips.size()) {
        std::size_t index = 0;
        auto* child = chipRow_.get_first_child();
        for (; child && index < chips.size(); child = child->get_next_sibling(), ++index) {
            auto* view = dynamic_cast<AISidebarContextChipView*>(child);
            if (!view || !view->showTexts(chips[index]))
                break;
        }
        // Chips and widgets must run out together. If the loop broke off midway, the chips already
        // relabelled do no harm, since all are made anew below.
        if (index == chips.size() && !child) {
            shownChips_ = std::move(chips);
            return;
        }
    }
    while (auto* child = chipRow_.get_first_child())
        chipRow_.remove(*child);
    for (const auto& chip : chips) {
        // The handlers outlive this call, so they hold copies of the id and the chip rather than
        // references into the local list.
        const std::string id = chip.id;
        std::function<void()> preview;
        if (chip.previewImageData)
            preview = [this, chip] { model_.presentImagePreview(chip); };
        chipRow_.append(*Gtk::make_managed<AISidebarContextChipView>(
            chip, std::move(preview), [this, id] { model_.removeMention(id); }));
    }
    const bool hasChips = !chips.empty();
    chipScroller_.set_visible(hasChips);
    // The spacing belongs to the whole box, so with chips it also separates the input row from the
    // dictation row.
    inputSurface_.set_spacing(hasChips ? 12 : 0);
    setCssClass(inputSurface_, "with-chips", hasChips);
    // Moved only now, after the loop and hasChips have read the list.
    shownChips_ = std::move(chips);
}

void KivoSidebarView::refreshMentionMenu() {
    const bool presented = model_.isMentionMenuPresented();
    mentionRevealer_.set_reveal_child(presented);
    // The rows stay as they are, so the menu still has its contents while it slides shut; it
    // catches up when it is next presented.
    if (!presented)
        return;
    const auto options = model_.mentionOptions();
    // Tab options are expected to come first, so their number is also the index of the first file.
    // With three tabs among five options, the separator and the second heading go in before index
    // 3; without files neither is added.
    const std::size_t tabRows = model_.tabMentionOptions().size();
    const int selected = model_.selectedMentionIndex();
    std::vector<std::string> ids;
    for (const auto& option : options)
        ids.push_back(option.id);
    // The same rows keep their widgets (and the pointer's hover on them).
    if (ids != shownOptionIDs_) {
        while (auto* child = mentionMenu_.get_first_child())
            mentionMenu_.remove(*child);
        // These plain pointers refer to the widgets just removed and must go with them.
        mentionRows_.clear();
        mentionMenu_.append(*menuHeading(tr("TABS")));
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (i == tabRows) {
                mentionMenu_.append(*Gtk::make_managed<Gtk::Separator>());
                mentionMenu_.append(*menuHeading(tr("FILES")));
            }
            const auto option = options[i];
            // Made with empty content, because the loop at the end fills new and kept rows alike.
            auto* button = Gtk::make_managed<AISidebarMentionButton>(
                AISidebarMentionButton::Content{}, [this, option] { model_.runMentionOption(option); });
            button->set_name("agent-mention-" + option.id);
            mentionMenu_.append(*button);
            mentionRows_.push_back(button);
        }
        shownOptionIDs_ = std::move(ids);
    }
    // Equal ids in equal order mean that row i belongs to option i, whether or not the rows were
    // just rebuilt. A selected index outside the list highlights no row.
    for (std::size_t i = 0; i < options.size(); ++i)
        mentionRows_[i]->update({options[i].title, options[i].detail, options[i].symbolName,
                                 options[i].faviconData, int(i) == selected});
}

// --- dictation --------------------------------------------------------------------------

Gtk::Widget& KivoSidebarView::makeSpeechStatusRow() {
    speechRow_.set_name("agent-dictation-row");
    speechStatus_ = Gtk::make_managed<Gtk::Label>();
    speechStatus_->add_css_class("kivo-speech-status");
    speechStatus_->set_xalign(0);
    speechStatus_->set_margin_start(4);
    // One line, cut off at its end, so a growing transcript changes neither the height nor the
    // width of the panel.
    speechStatus_->set_single_line_mode(true);
    speechStatus_->set_ellipsize(Pango::EllipsizeMode::END);
    speechRow_.append(*speechStatus_);

    auto* capsule = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    capsule->add_css_class("kivo-speech-capsule");
    auto speechButton = [](const char* symbol, int size, const std::string& help, const char* name,
                           std::function<void()> action) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        buttonTreatment(*button, ButtonTreatment::borderless);
        button->add_css_class("kivo-speech-button");
        button->set_child(*Gtk::make_managed<SymbolImage>(symbol, size));
        button->set_size_request(22, 22);
        button->set_valign(Gtk::Align::CENTER);
        button->set_tooltip_text(help);
        setAccessibleLabel(*button, help);
        button->set_name(name);
        // Clicking these buttons leaves the focus in the prompt field, so the model is not told
        // that the field lost it.
        button->set_focus_on_click(false);
        button->signal_clicked().connect(std::move(action));
        return button;
    };
    // Cancelling goes straight to the speech controller, whereas the stop button below goes
    // through the model to commit the transcript.
    speechCancel_ = speechButton("xmark", 12, tr("Cancel Dictation"), "agent-dictation-cancel",
                                 [this] { model_.speechController().cancelListening(); });
    capsule->append(*speechCancel_);
    auto* waveform =
        Gtk::make_managed<AISidebarSpeechWaveformView>(AISidebarSpeechController::waveformLevels());
    waveform->set_valign(Gtk::Align::CENTER);
    capsule->append(*waveform);
    speechElapsed_ = Gtk::make_managed<Gtk::Label>();
    speechElapsed_->add_css_class("kivo-speech-elapsed");
    // A minimum width and right alignment keep the waveform and the stop button from shifting as
    // the digits change.
    speechElapsed_->set_size_request(38, -1);
    speechElapsed_->set_xalign(1);
    capsule->append(*speechElapsed_);
    speechStop_ = speechButton("stop.circle.fill", 17, tr("Stop Dictation"), "agent-dictation-stop",
                               [this] { model_.commitSpeechTranscript(); });
    capsule->append(*speechStop_);
    speechRow_.append(*capsule);
    return speechRow_;
}

void KivoSidebarView::refreshSpeechRow() {
    auto& speech = model_.speechController();
    const bool listening = speech.isListening();
    micButton_->setHelpText(listening ? tr("Stop Listening") : tr("Dictate"));
    // The row outlasts the dictation while there is a status message to read; its two buttons are
    // then insensitive.
    speechRow_.set_visible(listening || speech.statusMessage().has_value());
    const std::string status = speech.displayText();
    // Any of four signals leads here, so a text is written only when it differs; a tick of the
    // elapsed time does not lay out the status again.
    if (speechStatus_->get_text().raw() != status)
        speechStatus_->set_text(status);
    if (speechElapsed_->get_text().raw() != speech.elapsedText())
        speechElapsed_->set_text(speech.elapsedText());
    speechCancel_->set_sensitive(listening);
    speechStop_->set_sensitive(listening);
    setCssClass(*speechStop_, "listening", listening);
}

} // namespace orvane::views
