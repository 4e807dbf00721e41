#pragma once

#include "models/AIConversationTurn.h"
#include "models/AIPageContext.h"
#include "models/AISidebarContextChip.h"
#include "models/AISidebarContextMention.h"
#include "models/AISidebarImagePreview.h"
#include "models/AISidebarMentionOption.h"
#include "models/AISidebarMessage.h"
#include "models/AISidebarResponseFeedback.h"
#include "models/BrowserTab.h"
#include "models/KivoSubmission.h"
#include "models/PendingBrowserControl.h"
#include "models/PendingSensitiveAgentAction.h"
#include "models/Uuid.h"
#include "platform/Bytes.h"
#include "platform/LifetimeToken.h"
#include "platform/Scheduler.h"
#include "platform/ScopedConnection.h"
#include "services/assistant/agent/BrowserAgentRemoteService.h"
#include "services/assistant/replies/RemoteKivoStream.h"
#include "stores/ItemChanges.h"
#include "stores/ItemFields.h"
#include "stores/Published.h"
#include "stores/PublishedList.h"

#include <sigc++/signal.h>
#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class AISidebarSpeechController;
class BrowserAgentPageOperations;
class BrowserStore;
class KivoReplyError;
class PaletteHistorySearch;
class SpeechRecognizer;
class UserStore;

// The assistant panel of one window without its toolkit: the conversation
// (kept for the window, so it outlives the panel), the composer's prompt,
// mentions and chips, and the road from a sent prompt to its streamed reply.
// A reply is cancelled by a new prompt, a new conversation, the panel going
// away, the window closing and a sign-out while the hosted service answers
// (it goes on after the tab it was asked from closes); a cancelled reply
// writes nothing more. Views change it only through its operations. Main loop only.
class KivoSidebarModel {
public:
    using StreamResponse = std::function<RemoteKivoStream(
        const std::string& prompt, const AIPageContext& context,
        const std::vector<AIConversationTurn>& recentTurns, RemoteKivoStream::Handlers handlers)>;

    // What the panel works with; anything left empty is the program's own.
    struct Collaborators {
        UserStore* userStore = nullptr; // no account: sign-outs never happen
        StreamResponse streamResponse;  // RemoteKivoService::streamResponse
        // Whether the user's own provider key answers (not the hosted service).
        std::function<bool()> hasDirectKivoAccess;
        // The key to keep out of logged and shown error texts.
        std::function<std::optional<std::string>()> directAPIKey;
        // The hosted planner's first and later steps of an agent run.
        std::function<BrowserAgentRemoteService::Step(const Uuid& runID, const std::string& goal,
                                                      const BrowserAgentPage& page,
                                                      BrowserAgentRemoteService::Completion done)>
            startAgentRun;
        std::function<BrowserAgentRemoteService::Step(const Uuid& runID,
                                                      const BrowserAgentActionOutcome& outcome,
                                                      BrowserAgentRemoteService::Completion done)>
            resumeAgentRun;
        // Dictation's recogniser; the offline backend when empty.
        std::shared_ptr<SpeechRecognizer> speechRecognizer;
        // Loads the hosted session and account status again (UserStore::refresh).
        std::function<void()> refreshAccount;
    };
    // An agent run ends after this many planner answers, or this long.
    static constexpr int agentStepLimit = 40;
    static constexpr Seconds agentTimeLimit{600};

    // The permission sentence a reply ends with when it asks for the tab.
    static constexpr const char* browserControlConfirmationText =
        "I can take control of this browser tab to complete your request. Please confirm first.";
    // A reply's text is written into its message at its first piece and then
    // whenever this many more characters have arrived.
    static constexpr std::size_t publishingStride = 24;
    static constexpr std::size_t recentTurnLimit = 6;

    // An agent run acts on pages through agentPages.
    KivoSidebarModel(BrowserStore& store, BrowserAgentPageOperations& agentPages,
                     Collaborators collaborators);
    // The program's own reply service and preferences.
    KivoSidebarModel(BrowserStore& store, BrowserAgentPageOperations& agentPages, UserStore* userStore);
    ~KivoSidebarModel();
    KivoSidebarModel(const KivoSidebarModel&) = delete;
    KivoSidebarModel& operator=(const KivoSidebarModel&) = delete;

    // Views that may outlive the model check this before calling it.
    LifetimeToken::Observer lifetimeToken() const { return lifetime_.observer(); }

    // --- the conversation, oldest first -----------------------------------
    // signalItemsChanged names the message and fields an edit changed: a
    // streamed piece of a reply is one `text` change of its message.
    PublishedList<AISidebarMessage, KivoSidebarModel> messages{};

    // --- the panel ----------------------------------------------------------
    Published<std::string, KivoSidebarModel> prompt{};
    Published<std::vector<AISidebarContextMention>, KivoSidebarModel> mentionedContext{};
    Published<bool, KivoSidebarModel> isMentionMenuPresented{false};
    Published<bool, KivoSidebarModel> isFileImporterPresented{false};
    Published<int, KivoSidebarModel> selectedMentionIndex{0};
    // The active page goes with the next prompt (the "current" chip).
    Published<bool, KivoSidebarModel> includesCurrentPageContext{true};
    // The page context the last prompt that gathered one was sent with.
    Published<std::optional<AIPageContext>, KivoSidebarModel> lastSubmittedPageContext{};
    // A reply asked to act on a tab and waits for "Allow This Task".
    Published<std::optional<PendingBrowserControl>, KivoSidebarModel> pendingBrowserControl{};
    // An agent step waits for "Continue" or "Stop".
    Published<std::optional<PendingSensitiveAgentAction>, KivoSidebarModel> pendingSensitiveAgentAction{};
    // An agent run is under way: no prompt is taken meanwhile.
    Published<bool, KivoSidebarModel> isResolvingPageAction{false};
    Published<std::map<Uuid, Bytes>, KivoSidebarModel> attachmentPreviewData{};
    Published<std::optional<AISidebarImagePreview>, KivoSidebarModel> presentedImagePreview{};
    Published<bool, KivoSidebarModel> isPromptFocused{false};

    // A reply is on its way (its context being gathered or its text arriving).
    bool isReplying() const { return streamTask_ != nullptr; }

    // --- composing ----------------------------------------------------------
    // The composer's text changed, with its caret as an offset in characters
    // (code points, as GtkTextBuffer counts them; none: at the end). A change
    // of the text opens or closes the "@" menu (syncMentionMenu); the text
    // the model holds already (the view showing the model's own edit) is
    // ignored, caret and all: caret moves go through setCaret.
    void setPrompt(std::string text, std::optional<std::size_t> caret = std::nullopt);
    // The caret moved without the text changing: the menu's rows follow,
    // the menu stays open or closed.
    void setCaret(std::optional<std::size_t> caret);
    // Where the caret should be after the model changed the text itself
    // (none: at the end); the view puts its caret there.
    std::optional<std::size_t> promptCaret() const { return caret_; }
    // The prompt field took or lost the keyboard focus.
    void setPromptFocused(bool focused);

    // --- mentions ("@") -------------------------------------------------------
    // The text typed after the "@" before the caret, or none when no mention
    // is being typed there (no "@", or white space after it).
    std::optional<std::string> mentionQuery() const;
    // mentionQuery trimmed; empty when there is none.
    std::string trimmedMentionQuery() const;
    // Visible tabs of the active Space matching the query, in sidebar order.
    std::vector<BrowserTab> availableTabMentions() const;
    // The first six matching tabs' rows, then the history rows.
    std::vector<AISidebarMentionOption> tabMentionOptions() const;
    // History pages of the active Space matching the query that no visible
    // tab shows, from the latest history read for this query (read off the
    // main loop; signalMentionOptionsChanged tells when it arrives).
    std::vector<AISidebarMentionOption> historyMentionOptions() const;
    // The upload row while nothing is typed after the "@".
    std::vector<AISidebarMentionOption> fileMentionOptions() const;
    // The rows the menu shows and the selection walks: tabs, history, upload.
    std::vector<AISidebarMentionOption> mentionOptions() const;
    // An address compared with the open tabs': lower case, one final "/" off.
    static std::string normalizedMentionURLKey(const Url& url);
    // After the prompt text changed: the menu is open exactly while a
    // mention is typed, on its first row.
    void syncMentionMenu();
    // The composer's "@" button: starts a mention when none is typed and
    // opens the menu on its first row.
    void showMentionMenuFromButton();
    // Down (+1) and Up (-1) in the open menu, wrapping around.
    void moveMentionSelection(int step);
    // Return: runs the selected row of the open menu; false when the menu
    // took nothing and the prompt is to be sent.
    bool performSelectedMention();
    // A row clicked or chosen: attaches its mention or opens the file chooser.
    void runMentionOption(const AISidebarMentionOption& option);
    // Attaches a mention unless an equal one is attached already; the typed
    // "@" text goes and the menu closes either way.
    void addMention(AISidebarContextMention mention);
    // Removes the typed "@" and query before the caret from the prompt.
    void clearMentionToken();
    // Removes the chip of that id: "current" leaves the page out of the next
    // prompts until the active page changes; any other id its mentions (and
    // an image's preview).
    void removeMention(const std::string& chipID);
    // The active tab's trimmed title, else "Current Page".
    std::string activePageTitle() const;
    // The active tab's host, else empty.
    std::string activePageSubtitle() const;
    // The composer's chips in display order: the current page while it goes
    // with the prompt, then one per mention.
    std::vector<AISidebarContextChip> contextChips() const;
    // The chip a mention shows as (a tab's read afresh from the window's tabs).
    AISidebarContextChip chip(const AISidebarContextMention& mention) const;
    // When mentionOptions() may have changed without a change of the prompt
    // (caret moved, history read arrived, tabs changed).
    sigc::signal<void()>& signalMentionOptionsChanged() { return mentionOptionsChanged_; }
    // When contextChips() may have changed (mentions, the current page, the
    // titles, hosts and icons of the tabs they show).
    sigc::signal<void()>& signalContextChipsChanged() { return contextChipsChanged_; }

    // --- attachments ------------------------------------------------------------
    // The file chooser closed: the chosen file (none: cancelled) is read off
    // the main loop and attached as text or as an image, or not at all
    // (special files, files over AttachmentReader::byteLimit, text not in
    // UTF-8, pictures that do not decode).
    void handleFileImport(std::optional<std::filesystem::path> file);
    // Pasted or dropped image bytes (PNG, JPEG, ...): recognised off the main
    // loop and attached with their thumbnail and preview.
    void addImageAttachment(Bytes imageData, std::string name);
    // addImageAttachment under the name "Pasted Image".
    void addPastedImage(Bytes imageData);
    // An image file copied elsewhere (a file manager's file list), read off
    // the main loop and attached under the name "Pasted Image"; nothing
    // when it does not decode as a picture.
    void addPastedImageFile(std::filesystem::path file);
    // Attachments still being read or recognised: no prompt is sent meanwhile,
    // so none goes without the file or picture it was meant to go with.
    Published<int, KivoSidebarModel> pendingAttachmentCount{0};
    // An attachment read, or the sentence its refusal is told with.
    using ReadAttachment = tl::expected<AISidebarFileContext, std::optional<std::string>>;
    // Why the last attachment was refused, until the next one, a prompt or
    // a new conversation.
    Published<std::optional<std::string>, KivoSidebarModel> attachmentNotice{};
    // Opens the preview of the image a chip stands for.
    void presentImagePreview(const AISidebarContextChip& chip);
    // The preview's close button or Escape.
    void closeImagePreview();

    // --- dictation ----------------------------------------------------------------
    // The dictation row's state: listening, transcript, status, time.
    AISidebarSpeechController& speechController() { return *speechController_; }
    // The microphone button: commits while listening, else starts.
    void handleMicButton();
    // Stops dictation and puts its words into the prompt.
    void commitSpeechTranscript();

    // --- the conversation -------------------------------------------------------
    // The gap in points below a message's row: 0 for the last, 3 before a
    // message of the same role, 13 before the other role's.
    double spacingAfterMessage(const AISidebarMessage& message) const;
    // A thumbs button: sets that rating, or clears it when it is the one held.
    void toggleFeedback(const Uuid& messageID, AISidebarResponseFeedback feedback);
    // The empty state's example prompts, top to bottom (their looks are the view's).
    struct ExamplePrompt {
        const char* title; // shown translated
        const char* identifier;
    };
    static const std::vector<ExamplePrompt>& examplePrompts();
    // A click on one of them (by identifier): the first two send their
    // English text, "Compare with another tab" starts a mention in the prompt.
    void runExamplePrompt(const std::string& identifier);

    // --- sending --------------------------------------------------------------
    // Sends the given text, or the composer's, when the prompt check takes it,
    // no agent run is under way and no attachment is still being read.
    void submitPrompt(std::optional<std::string> text = std::nullopt);
    KivoSubmission makeSubmission(const std::string& prompt) const;
    std::vector<AIConversationTurn> recentTurns() const;
    void startSubmission(const KivoSubmission& submission, bool appendingUserMessage);
    // The context of the mentions (and of the tab whose page goes along),
    // read one tab after the other; the completion runs on the main loop.
    void combinedContext(const std::vector<AISidebarContextMention>& mentions,
                         const std::optional<Uuid>& currentPageTabID,
                         std::function<void(AIPageContext)> completion);
    static std::string contextSection(std::string_view heading, const AIPageContext& context);
    // The text a reply ends with when none came or it failed: the
    // assistant's fixed texts for a session, a key, and an outage.
    static std::string agentUnavailableMessage(const KivoReplyError* error, const std::string& description);
    // The sentence a failed reply or agent step ends with: what happened and
    // what to do, never a library's own text. The description is the
    // error's, cleaned of key material.
    std::string failureMessage(const KivoReplyError* error, const std::string& description) const;
    // The stream stopped before its end.
    static bool isCutOff(const KivoReplyError& error);
    // The reply stopped partway: the connection broke, or the service said in
    // the stream that its provider failed mid-answer.
    bool brokeOffPartway(const KivoReplyError& error) const;

    // --- the agent ----------------------------------------------------------------
    // "Allow This Task": the run the pending request asked for starts.
    void approvePendingControl();
    void startBrowserAgent(const std::string& goal, const std::optional<Uuid>& tabID,
                           BrowserControlProposer proposer);
    // "Continue" and "Stop" on a step that waits for confirmation.
    void approveSensitiveAgentAction();
    void stopPendingSensitiveAgentAction();
    static std::string browserAgentStatus(const BrowserAgentAction& action);

    // --- the conversation and the panel's life ----------------------------------
    // Stops the reply and any agent run; messages keep the text they showed.
    void cancelStream();
    // Empties the conversation and the composer, and stops what runs.
    void startNewConversation();
    // "Cancel" on the permission prompt: the request goes, nothing else.
    void cancelPendingBrowserControl();
    // The permission prompt's message: the goal, who set it, the tab it acts
    // on and what the run may do without asking again. Empty when nothing waits.
    std::string browserControlPermissionMessage() const;
    // The user's own goal when it is their prompt word for word (letter case,
    // spacing and a closing full stop aside); else the assistant's.
    static BrowserControlProposer proposerOfGoal(const std::string& goal, const std::string& prompt);
    // After a sign-out while the hosted service answers.
    void resetHostedKivoAfterSignOut();
    // The panel is shown: the prompt field takes the focus on the next turn,
    // and the account is refreshed while the hosted service answers.
    void panelAppeared();
    // The panel goes: what runs stops and the panel's own state starts afresh.
    void panelDisappeared();
    bool isPanelShown() const { return isPanelShown_; }

    // A one-line summary of the composer's chips and the conversation for
    // window tests ("composerChips=[...];lastUser=[...];...").
    std::string uiTestingAgentState() const;

    // An error's text as it may be logged and shown: without the provider key
    // or anything shaped like one.
    std::string safeDescription(const KivoReplyError& error) const;

private:
    struct ReplyTask;
    struct AgentRun;

    void answered(const std::shared_ptr<AgentRun>& run, BrowserAgentRemoteService::Result answer,
                  const BrowserAgentPage& page);
    void continueBrowserAgent(const std::shared_ptr<AgentRun>& run, const BrowserAgentRunResponse& response,
                              const BrowserAgentPage& page);
    void resume(const std::shared_ptr<AgentRun>& run, const BrowserAgentActionOutcome& outcome,
                const BrowserAgentPage& page);
    void executeBrowserAgentAction(const std::shared_ptr<AgentRun>& run, const PageActionProposal& proposal,
                                   const std::string& previousURL);
    void finishBrowserAgent(const std::shared_ptr<AgentRun>& run, const std::string& message);
    void cancelAgentRun();
    void updateBrowserAgentStatus(const BrowserAgentRunState& state, const std::string& text);

    void setIncludesCurrentPageContext(bool include);
    void resetComposer();
    void writePrompt(std::string text, std::optional<std::size_t> caret);
    // The caret as a byte offset into the prompt.
    std::size_t caretByte() const;
    void requestHistoryMentions();
    void attachmentArrived(std::uint64_t generation, ReadAttachment context, std::optional<Bytes> preview);
    void startAttachment(std::function<ReadAttachment(std::optional<Bytes>& preview)> read);
    void runSubmission(const std::shared_ptr<ReplyTask>& task, const KivoSubmission& submission,
                       const Uuid& responseID);
    void streamRemoteAIResponse(const std::shared_ptr<ReplyTask>& task, const std::string& prompt,
                                const AIPageContext& context,
                                const std::vector<AIConversationTurn>& recentTurns, const Uuid& responseID,
                                const std::optional<Uuid>& browserControlTabID);
    void replyEvent(const std::shared_ptr<ReplyTask>& task, const RemoteKivoEvent& event,
                    const Uuid& responseID, const std::optional<Uuid>& browserControlTabID);
    void replyFinished(const std::shared_ptr<ReplyTask>& task, const std::optional<KivoReplyError>& error,
                       const Uuid& responseID);
    void showAgentUnavailableMessage(const KivoReplyError* error, const Uuid& responseID);
    // Edits the message of that id in place; false when it is gone.
    bool editMessage(const Uuid& id, const std::function<void(AISidebarMessage&)>& edit);
    void tabsChanged(const ItemChanges& changes);
    void accountChanged();
    bool hasDirectKivoAccess() const;

    BrowserStore& store_;
    BrowserAgentPageOperations& agentPages_;
    Collaborators collaborators_;
    std::shared_ptr<ReplyTask> streamTask_;
    std::shared_ptr<AgentRun> agentRun_;
    // The user removed the "current" chip: the page stays out, also through
    // the context an earlier prompt gathered, until the active page changes.
    bool currentPageContextRemoved_ = false;
    bool isPanelShown_ = false;
    std::int64_t signOutGeneration_ = 0;
    std::optional<std::size_t> caret_;
    std::unique_ptr<PaletteHistorySearch> historySearch_;
    // Attachments started before a reset of the composer land nowhere.
    std::uint64_t attachmentGeneration_ = 0;
    std::unique_ptr<AISidebarSpeechController> speechController_;
    sigc::signal<void()> mentionOptionsChanged_;
    sigc::signal<void()> contextChipsChanged_;
    ScheduledTask focusRequest_;
    ScopedConnection activeTab_;
    ScopedConnection tabItems_;
    ScopedConnection account_;
    std::vector<ScopedConnection> chipSources_;
    ScopedConnection historyAnswers_;
    LifetimeToken lifetime_;
};

} // namespace orvane
