/*
 * Builds the widgets of one message once, by the role it starts with, and afterwards rewrites only
 * what changed. The constructor and update() both end in updateContent(), which stores the new
 * message in message_, compares it with the old one and passes text, image, chips and reply
 * actions to their helpers. Two pointers tell the kinds of row apart later: sentChips_ is set only
 * in a user row, feedback_ only in a reply. A copy sets didCopyText_, which a timer or the loss of
 * the copy button clears again.
 */
#include "views/assistant/AISidebarMessageRow.h"

#include "platform/Localization.h"
#include "platform/UnicodeText.h"
#include "views/assistant/AISidebarNativeIconButton.h"
#include "views/assistant/AISidebarSentContextChipView.h"
#include "views/assistant/KivoSidebarStyle.h"
#include "views/sidebar/SidebarStyle.h"
#include "views/ui/Accessibility.h"
#include "views/ui/MaxWidthLayout.h"
#include "views/ui/Spinner.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>

namespace orvane::views {

namespace {

constexpr guint copyConfirmationMilliseconds = 1500;

// The chips shown over a bubble; the rest are counted.
constexpr std::size_t shownSentChips = 2;

// A wrapped label lays out its whole text at every measure: a pasted book
// would hold the window for minutes. The prompt itself goes whole.
constexpr std::size_t shownPromptCharacters = 5000;

// A prompt of 5000 characters is shown whole; one of 5001 becomes its first 5000 and "…". Replies
// are not shortened. message_ keeps the full text, and that is what copying uses.
std::string shownText(const AISidebarMessage& message) {
    if (message.role != AISidebarMessageRole::user ||
        UnicodeText::characterCount(message.text) <= shownPromptCharacters)
        return message.text;
    return UnicodeText::prefixCharacters(message.text, shownPromptCharacters) + "…";
}

// A wrapped label lays out its whole text at every change: a long reply
// rewritten at each piece as it streams would hold the window for minutes.
// So the text is shown in parts of about this many bytes, cut only at line
// breaks, and a new piece changes the last part alone.
constexpr std::size_t textPartBytes = 1500;

// Each cut is the first line break at least textPartBytes past the part's start, so text added at
// the end does not move an earlier cut. With 4000 bytes and line breaks at 1600 and 3200, the
// parts are bytes 0-1599, 1601-3199 and 3201-3999. The line break itself is dropped, since the
// next label starts on a new line anyway. Empty text still gives one empty part, which showText()
// relies on.
std::vector<std::string> textParts(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (text.size() - start > textPartBytes) {
        const auto cut = text.find('\n', start + textPartBytes);
        // No line break left: the rest stays one part, however long.
        if (cut == std::string::npos)
            break;
        parts.push_back(text.substr(start, cut - start));
        start = cut + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

Gtk::Label* secondaryText(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("kivo-status");
    label->set_xalign(0);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    return label;
}

} // namespace

// The layout is chosen here once and update() does not rebuild it, so a row has to keep its
// message's role. message_ is set before the build functions run because they read the role and
// the feedback from it.
AISidebarMessageRow::AISidebarMessageRow(const AISidebarMessage& message, FeedbackClick onFeedback)
    : message_(message), onFeedback_(std::move(onFeedback)) {
    installKivoSidebarStyle();
    if (message.role == AISidebarMessageRole::user)
        buildUser();
    else
        buildAssistant();
    // Forced, because message_ already equals the message to show and a comparison would find
    // nothing to write.
    updateContent(message_, true);
}

void AISidebarMessageRow::buildUser() {
    set_orientation(Gtk::Orientation::HORIZONTAL);
    set_spacing(6);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    // Keeps at least 42 pixels free before the bubble, however long the prompt.
    spacer->set_size_request(42, -1);
    append(*spacer);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 7);
    column->set_halign(Gtk::Align::END);
    sentChips_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    sentChips_->set_halign(Gtk::Align::END);
    column->append(*sentChips_);
    auto* bubble = Gtk::make_managed<Gtk::Box>();
    bubble->set_name("user-message-bubble");
    bubble->add_css_class("kivo-user-bubble");
    bubble->set_halign(Gtk::Align::END);
    bubble->set_layout_manager(MaxWidthLayout::create(350 - 22));
    bubble->append(buildContent());
    column->append(*bubble);
    append(*column);
}

void AISidebarMessageRow::buildAssistant() {
    set_orientation(Gtk::Orientation::VERTICAL);
    set_spacing(8);
    set_hexpand(true);
    set_margin_end(8);
    append(buildContent());
    feedback_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    feedback_->set_halign(Gtk::Align::START);
    // A click only reports the rating; the button's selected look changes when update() brings a
    // message with another feedback.
    auto thumbs = [this](AISidebarResponseFeedback value, const char* symbol, const std::string& help,
                         const char* identifier) {
        return Gtk::make_managed<AISidebarNativeIconButton>(
            identifier, AISidebarNativeIconButton::Look{symbol, help, help, message_.feedback == value},
            [this, value] {
                if (onFeedback_)
                    onFeedback_(value);
            });
    };
    thumbsUp_ = thumbs(AISidebarResponseFeedback::positive, "hand.thumbsup", tr("Good response"),
                       "agent-feedback-up");
    thumbsDown_ = thumbs(AISidebarResponseFeedback::negative, "hand.thumbsdown", tr("Poor response"),
                         "agent-feedback-down");
    copyText_ = Gtk::make_managed<AISidebarNativeIconButton>(
        "agent-copy-text",
        AISidebarNativeIconButton::Look{"doc.on.doc", tr("Copy as text"), tr("Copy response as text"), false},
        [this] { copyResponseText(); });
    copyImage_ = Gtk::make_managed<AISidebarNativeIconButton>(
        "agent-copy-image",
        AISidebarNativeIconButton::Look{"photo", tr("Copy image"), tr("Copy response image"), false},
        [this] { copyResponseImage(); });
    for (auto* button : {thumbsUp_, thumbsDown_, copyText_, copyImage_})
        feedback_->append(*button);
    append(*feedback_);
}

Gtk::Widget& AISidebarMessageRow::buildContent() {
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    textParts_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    // textPart() appends to textParts_, so the box has to exist first. This first label is not
    // removed again, so text_ stays valid; showText() adds the others after it.
    text_ = textPart();
    text_->set_name(message_.role == AISidebarMessageRole::user ? "user-message-text" : "agent-message-text");
    content->append(*textParts_);

    image_ = Gtk::make_managed<Gtk::Picture>();
    image_->set_content_fit(Gtk::ContentFit::CONTAIN);
    image_->set_can_shrink(true);
    image_->add_css_class("kivo-response-image");
    setAccessibleLabel(*image_, tr("Response image"));
    // Scaled to the row's width up to 420, at its leading edge.
    auto* frame = Gtk::make_managed<Gtk::Box>();
    frame->set_layout_manager(MaxWidthLayout::create(420, Gtk::Align::START));
    frame->append(*image_);
    imageFrame_ = frame;
    content->append(*frame);

    activity_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    activity_->set_name("agent-activity-status");
    spinner_ = Gtk::make_managed<Spinner>();
    spinner_->set_size_request(16, 16);
    spinner_->set_valign(Gtk::Align::CENTER);
    activity_->append(*spinner_);
    status_ = secondaryText("");
    status_->set_hexpand(true);
    activity_->append(*status_);
    content->append(*activity_);

    placeholder_ = secondaryText(tr("No response."));
    content->append(*placeholder_);
    return *content;
}

Gtk::Label* AISidebarMessageRow::textPart() {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->add_css_class("kivo-message-text");
    label->set_xalign(0);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_selectable(true);
    // Verbatim: no markup, no mnemonics.
    label->set_use_markup(false);
    label->set_use_underline(false);
    textParts_->append(*label);
    return label;
}

// Matches the number of labels to the number of parts, then rewrites the labels whose text
// differs. For a reply that grows at its end, those are the last label and the ones just added.
void AISidebarMessageRow::showText(const std::string& text) {
    const auto parts = textParts(text);
    // The + 1 counts text_: going from three parts to one removes two labels. A removed label may
    // be destroyed at once, so its pointer leaves moreText_ in the same step.
    while (moreText_.size() + 1 > parts.size()) {
        textParts_->remove(*moreText_.back());
        moreText_.pop_back();
    }
    while (moreText_.size() + 1 < parts.size())
        moreText_.push_back(textPart());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto* label = i == 0 ? text_ : moreText_[i - 1];
        if (label->get_text().raw() != parts[i])
            label->set_text(parts[i]);
    }
}

void AISidebarMessageRow::update(const AISidebarMessage& message) {
    if (message == message_)
        return;
    updateContent(message, false);
}

// message_ is replaced before anything else, since updateFeedbackControls() reads it and not the
// parameter. The image is set before the feedback controls, which look at its paintable to decide
// whether the image can be copied.
void AISidebarMessageRow::updateContent(AISidebarMessage message, bool force) {
    const AISidebarMessage old = std::exchange(message_, message);
    if (force || old.text != message.text) {
        showText(shownText(message));
        textParts_->set_visible(!message.text.empty());
    }
    if (force || old.responseImageData != message.responseImageData) {
        // A null texture clears the picture and hides its frame too, so the row leaves no gap.
        auto texture = imageTexture(message.responseImageData);
        image_->set_paintable(texture);
        imageFrame_->set_visible(bool(texture));
    }
    // With nothing to copy, a streaming reply shows the activity line and a finished one the
    // placeholder; once there is content, both are hidden. The status label sits inside the
    // activity line, so a transient status is seen only while that line is.
    const bool empty = !message.hasCopyableContent();
    const bool showsActivity = empty && message.isStreaming;
    activity_->set_visible(showsActivity);
    spinner_->set_spinning(showsActivity);
    const std::string status = message.transientStatus.value_or("");
    if (status_->get_text().raw() != status)
        status_->set_text(status);
    status_->set_visible(message.transientStatus.has_value());
    placeholder_->set_visible(empty && !message.isStreaming);
    if (sentChips_ && (force || old.contextChips != message.contextChips))
        updateSentChips(message);
    if (feedback_)
        updateFeedbackControls();
}

// Rebuilds the chips from nothing. Five chips give two chip views and "+3"; two or fewer give no
// count, and none hides the box.
void AISidebarMessageRow::updateSentChips(const AISidebarMessage& message) {
    while (auto* child = sentChips_->get_first_child())
        sentChips_->remove(*child);
    const auto& chips = message.contextChips;
    for (std::size_t i = 0; i < chips.size() && i < shownSentChips; ++i)
        sentChips_->append(*Gtk::make_managed<AISidebarSentContextChipView>(chips[i]));
    if (chips.size() > shownSentChips) {
        auto* more = Gtk::make_managed<Gtk::Label>(
            tr("+{count}", {{"count", std::to_string(chips.size() - shownSentChips)}}));
        more->add_css_class("kivo-chip-overflow");
        more->set_valign(Gtk::Align::CENTER);
        sentChips_->append(*more);
    }
    sentChips_->set_visible(!chips.empty());
}

void AISidebarMessageRow::updateFeedbackControls() {
    const bool shows = !message_.isStreaming && message_.hasCopyableContent();
    // Hidden before the confirmation is cleared, so setDidCopyText() finds the box invisible and
    // does not call back here.
    feedback_->set_visible(shows);
    if (!shows) {
        // The confirmation goes with the button.
        setDidCopyText(false);
        return;
    }
    thumbsUp_->update({"hand.thumbsup", tr("Good response"), tr("Good response"),
                       message_.feedback == AISidebarResponseFeedback::positive});
    thumbsDown_->update({"hand.thumbsdown", tr("Poor response"), tr("Poor response"),
                         message_.feedback == AISidebarResponseFeedback::negative});
    copyText_->set_visible(!message_.text.empty());
    // While the actions are visible, setDidCopyText() calls this function again. That ends after
    // one round: the flag is cleared first, and clearing it a second time returns at once.
    if (message_.text.empty())
        setDidCopyText(false);
    copyText_->update(didCopyText_ ? AISidebarNativeIconButton::Look{"checkmark", tr("Copied"),
                                                                     tr("Response copied as text"), true}
                                   : AISidebarNativeIconButton::Look{"doc.on.doc", tr("Copy as text"),
                                                                     tr("Copy response as text"), false});
    copyImage_->set_visible(bool(image_->get_paintable()));
}

void AISidebarMessageRow::copyResponseText() {
    auto clipboard = get_clipboard();
    clipboard->set_text(message_.text);
    setDidCopyText(true);
}

void AISidebarMessageRow::copyResponseImage() {
    // Decoded again from the message's data; a beep tells that there is no image to copy.
    auto texture = imageTexture(message_.responseImageData);
    if (!texture) {
        get_display()->beep();
        return;
    }
    get_clipboard()->set_texture(texture);
}

void AISidebarMessageRow::setDidCopyText(bool copied) {
    if (didCopyText_ == copied)
        return;
    didCopyText_ = copied;
    // A confirmation cleared early has to take its timer with it. Copied at 0 s, cleared at 1 s
    // and copied again at 1.2 s, the old timer would otherwise end the new check mark at 1.5 s
    // instead of 2.7 s.
    copyConfirmation_.disconnect();
    if (copied)
        copyConfirmation_ = Glib::signal_timeout().connect(
            [this] {
                setDidCopyText(false);
                // false makes the timeout fire only once.
                return false;
            },
            copyConfirmationMilliseconds);
    if (feedback_ && feedback_->get_visible())
        updateFeedbackControls();
}

} // namespace orvane::views
