#pragma once

#include "models/AISidebarContextChip.h"
#include "models/Uuid.h"
#include "platform/LifetimeToken.h"
#include "platform/ScopedConnection.h"
#include "platform/ScopedTickCallback.h"
#include "stores/ItemChanges.h"

#include <gtkmm/box.h>
#include <gtkmm/filechoosernative.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Label;
class MessageDialog;
} // namespace Gtk

namespace orvane {
class BrowserWindowModel;
class KivoSidebarModel;
} // namespace orvane

namespace orvane::views {

class AISidebarComposerIconButton;
class AISidebarComposerSendButton;
class AISidebarImagePreviewSheet;
class AISidebarMentionButton;
class AISidebarMessageRow;

// The assistant panel at the trailing edge of the content area: the top bar
// (new conversation, close), the conversation (the empty state with its
// example prompts, or one row per message), and the composer with the "@"
// menu, the context chips, the prompt field, its buttons and the dictation
// row; the agent's two questions as dialogs, the file chooser and the image
// preview as windows of their own. It draws the window's assistant model and
// changes it only through the model's operations.
class KivoSidebarView : public Gtk::Box {
public:
    // `onTestingState`, when given, receives the model's test-mode
    // summary as the panel appears and as it changes, and "" as it goes.
    KivoSidebarView(BrowserWindowModel& window, std::function<void()> onClose,
                    std::function<void(const std::string&)> onTestingState = {});
    ~KivoSidebarView() override;

    // What the file chooser offers: text of every kind (source files,
    // JSON and the other types that are text underneath) and images.
    static Glib::RefPtr<Gtk::FileFilter> attachmentFilter();

    // The row of each message, for tests.
    AISidebarMessageRow* row(const Uuid& messageID) const;
    Gtk::TextView& promptField() { return promptView_; }

private:
    // --- layout (KivoSidebarView.cpp)
    Gtk::Widget& makeTopBar(BrowserWindowModel& window, std::function<void()> onClose);
    Gtk::Widget& makeEmptyState();
    void refreshAgentPrompts();
    void publishTestingState();
    void closeDialog(std::unique_ptr<Gtk::MessageDialog>& dialog);

    // --- the conversation (KivoSidebarViewConversation.cpp)
    Gtk::Widget& makeConversation();
    void messagesChanged();
    void messageItemsChanged(const ItemChanges& changes);
    void reconcileRows();
    void updateRowSpacing();
    void scrollToNewestMessage();
    void conversationAreaChanged();
    bool showsConversationEnd() const;

    // --- the composer (KivoSidebarViewComposer.cpp)
    Gtk::Widget& makeComposer();
    Gtk::Widget& makeInputSurface();
    Gtk::Widget& makeSpeechStatusRow();
    void promptEdited();
    void caretMoved();
    void refreshPrompt();
    void refreshSendButton();
    void refreshChips();
    void refreshMentionMenu();
    void refreshSpeechRow();
    void refreshAttachmentNotice();
    bool promptKeyPressed(guint keyval, Gdk::ModifierType state);
    std::optional<std::size_t> caretOffset();
    void fitPromptHeight();
    void updatePromptScrolling();
    void settlePromptScrolling();

    // --- attachments (KivoSidebarViewAttachments.cpp)
    void installDropTarget();
    bool clipboardOffers(GType type);
    void pasteImage();
    void pasteImageFile();
    void refreshFileImporter();
    void refreshImagePreview();

    KivoSidebarModel& model_;

    Gtk::Stack conversation_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box messageList_{Gtk::Orientation::VERTICAL, 0};
    std::map<Uuid, AISidebarMessageRow*> rows_;
    ScopedTickCallback scrollAnimation_;
    bool scrollsOnChange_ = false;
    // The visible height of the list at its last change, and whether its
    // end was in view then.
    double conversationHeight_ = 0;
    bool showedConversationEnd_ = true;

    Gtk::Revealer mentionRevealer_;
    Gtk::Box mentionMenu_{Gtk::Orientation::VERTICAL, 7};
    std::vector<std::string> shownOptionIDs_;
    std::vector<AISidebarMentionButton*> mentionRows_;
    Gtk::Box inputSurface_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Label* attachmentNotice_ = nullptr;
    Gtk::ScrolledWindow chipScroller_;
    Gtk::Box chipRow_{Gtk::Orientation::HORIZONTAL, 0};
    std::optional<std::vector<AISidebarContextChip>> shownChips_;
    Gtk::ScrolledWindow promptScroller_;
    Gtk::TextView promptView_;
    Gtk::Label* placeholder_ = nullptr;
    AISidebarComposerIconButton* micButton_ = nullptr;
    AISidebarComposerSendButton* sendButton_ = nullptr;
    bool writingPrompt_ = false;
    int lineHeight_ = 0;
    ScopedTickCallback promptSettling_;

    Gtk::Box speechRow_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Label* speechStatus_ = nullptr;
    Gtk::Label* speechElapsed_ = nullptr;
    Gtk::Widget* speechCancel_ = nullptr;
    Gtk::Widget* speechStop_ = nullptr;

    std::unique_ptr<Gtk::MessageDialog> permissionDialog_;
    std::unique_ptr<Gtk::MessageDialog> sensitiveDialog_;
    std::optional<Uuid> sensitiveStepShown_;
    Glib::RefPtr<Gtk::FileChooserNative> fileChooser_;
    std::unique_ptr<AISidebarImagePreviewSheet> previewSheet_;

    std::function<void(const std::string&)> publishTestingState_;
    std::optional<std::string> publishedTestingState_;

    std::vector<ScopedConnection> observers_;
    LifetimeToken lifetime_;
};

} // namespace orvane::views
