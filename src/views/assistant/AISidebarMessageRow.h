#pragma once

#include "models/AISidebarMessage.h"
#include "platform/ScopedConnection.h"

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Label;
class Picture;
} // namespace Gtk

namespace orvane::views {

class AISidebarNativeIconButton;
class Spinner;

// One message of the conversation: the user's prompt as an accent bubble at
// the trailing side with the chips it was sent with above it; a reply as
// plain text across the panel, with its image, a progress line while
// nothing has arrived yet, "No response." when it ended empty, and the
// reply actions once it has finished. update() changes only what differs
// from the message shown, so a streamed reply grows in place.
class AISidebarMessageRow : public Gtk::Box {
public:
    // A thumbs button was clicked (its rating is set, or cleared when held).
    using FeedbackClick = std::function<void(AISidebarResponseFeedback clicked)>;

    AISidebarMessageRow(const AISidebarMessage& message, FeedbackClick onFeedback);

    void update(const AISidebarMessage& message);
    const AISidebarMessage& message() const { return message_; }

    // Copy as text: the message's text on the clipboard, then the check
    // mark for 1.5 s (a second copy meanwhile does not prolong it).
    void copyResponseText();
    void copyResponseImage();
    bool didCopyText() const { return didCopyText_; }

private:
    void buildUser();
    void buildAssistant();
    Gtk::Widget& buildContent();
    // By value: the constructor hands in the row's own message.
    void updateContent(AISidebarMessage message, bool force);
    Gtk::Label* textPart();
    void showText(const std::string& text);
    void updateSentChips(const AISidebarMessage& message);
    void updateFeedbackControls();
    void setDidCopyText(bool copied);

    AISidebarMessage message_;
    FeedbackClick onFeedback_;
    bool didCopyText_ = false;
    ScopedConnection copyConfirmation_;

    Gtk::Box* sentChips_ = nullptr;
    // The text's parts: the first, then the rest of a long text.
    Gtk::Box* textParts_ = nullptr;
    Gtk::Label* text_ = nullptr;
    std::vector<Gtk::Label*> moreText_;
    Gtk::Picture* image_ = nullptr;
    Gtk::Widget* imageFrame_ = nullptr;
    Gtk::Box* activity_ = nullptr;
    Spinner* spinner_ = nullptr;
    Gtk::Label* status_ = nullptr;
    Gtk::Label* placeholder_ = nullptr;
    Gtk::Box* feedback_ = nullptr;
    AISidebarNativeIconButton* thumbsUp_ = nullptr;
    AISidebarNativeIconButton* thumbsDown_ = nullptr;
    AISidebarNativeIconButton* copyText_ = nullptr;
    AISidebarNativeIconButton* copyImage_ = nullptr;
};

} // namespace orvane::views
