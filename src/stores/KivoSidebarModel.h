#pragma once

#include "models/AIConversationTurn.h"
#include "models/AIPageContext.h"
#include "models/AISidebarContextChip.h"
#include "models/AISidebarContextMention.h"
#include "models/AISidebarImagePreview.h"
#include "models/AISidebarMessage.h"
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
#include "stores/Published.h"

#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class BrowserStore;
class KivoReplyError;
class UserStore;

// The assistant panel of one window without its toolkit: the conversation
// (kept for the window, so it outlives the panel), the composer's prompt,
// mentions and chips, and the road from a sent prompt to its streamed reply.
// A reply is cancelled by a new prompt, a new conversation, the panel going
// away, the close of the tab it was asked from, the window closing and a
// sign-out while the hosted service answers; a cancelled reply writes
// nothing more. Views change it only through its operations. Main loop only.
class KivoSidebarModel {
    sigc::signal<void()> willChange_;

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

    KivoSidebarModel(BrowserStore& store, Collaborators collaborators);
    // The program's own reply service and preferences.
    KivoSidebarModel(BrowserStore& store, UserStore* userStore);
    ~KivoSidebarModel();
    KivoSidebarModel(const KivoSidebarModel&) = delete;
    KivoSidebarModel& operator=(const KivoSidebarModel&) = delete;

    // Views that may outlive the model check this before calling it.
    LifetimeToken::Observer lifetimeToken() const { return lifetime_.observer(); }
    // Fires before any of the fields below changes.
    sigc::signal<void()>& signalWillChange() { return willChange_; }

    // --- the conversation, oldest first -----------------------------------
    Published<std::vector<AISidebarMessage>, KivoSidebarModel> messages{willChange_};

    // --- the panel ----------------------------------------------------------
    Published<std::string, KivoSidebarModel> prompt{willChange_};
    Published<std::vector<AISidebarContextMention>, KivoSidebarModel> mentionedContext{willChange_};
    Published<bool, KivoSidebarModel> isMentionMenuPresented{willChange_, false};
    Published<bool, KivoSidebarModel> isFileImporterPresented{willChange_, false};
    Published<int, KivoSidebarModel> selectedMentionIndex{willChange_, 0};
    // The active page goes with the next prompt (the "current" chip).
    Published<bool, KivoSidebarModel> includesCurrentPageContext{willChange_, true};
    // The page context the last prompt that gathered one was sent with.
    Published<std::optional<AIPageContext>, KivoSidebarModel> lastSubmittedPageContext{willChange_};
    // A reply asked to act on a tab and waits for "Allow This Task".
    Published<std::optional<PendingBrowserControl>, KivoSidebarModel> pendingBrowserControl{willChange_};
    // An agent step waits for "Continue" or "Stop".
    Published<std::optional<PendingSensitiveAgentAction>, KivoSidebarModel> pendingSensitiveAgentAction{
        willChange_};
    // An agent run is under way: no prompt is taken meanwhile.
    Published<bool, KivoSidebarModel> isResolvingPageAction{willChange_, false};
    Published<std::map<Uuid, Bytes>, KivoSidebarModel> attachmentPreviewData{willChange_};
    Published<std::optional<AISidebarImagePreview>, KivoSidebarModel> presentedImagePreview{willChange_};
    Published<bool, KivoSidebarModel> isPromptFocused{willChange_, false};

    // A reply is on its way (its context being gathered or its text arriving).
    bool isReplying() const { return streamTask_ != nullptr; }

    // --- composing ----------------------------------------------------------
    void setPrompt(std::string text);
    void setPromptFocused(bool focused);
    // Attaches a mention unless an equal one is attached already.
    void addMention(AISidebarContextMention mention);
    // Removes the chip of that id: "current" leaves the page out of the next
    // prompts until the active page changes; any other id its mentions.
    void removeMention(const std::string& chipID);
    // The composer's chips in display order: the current page while it goes
    // with the prompt, then one per mention.
    std::vector<AISidebarContextChip> contextChips() const;
    AISidebarContextChip chip(const AISidebarContextMention& mention) const;

    // --- sending --------------------------------------------------------------
    // Sends the given text, or the composer's, when the prompt check takes it
    // and no agent run is under way.
    void submitPrompt(std::optional<std::string> text = std::nullopt);
    KivoSubmission makeSubmission(const std::string& prompt) const;
    std::vector<AIConversationTurn> recentTurns() const;
    void startSubmission(const KivoSubmission& submission, bool appendingUserMessage);
    // The context of the mentions (and of the tab whose page goes along),
    // read one tab after the other; the completion runs on the main loop.
    void combinedContext(const std::vector<AISidebarContextMention>& mentions,
                         const std::optional<Uuid>& currentPageTabID,
                         std::function<void(AIPageContext)> completion);
    static std::string contextSection(const std::string& title, const AIPageContext& context);
    // The text a reply ends with when none came or it failed.
    static std::string agentUnavailableMessage(const KivoReplyError* error, const std::string& description);

    // --- the agent ----------------------------------------------------------------
    // "Allow This Task": the run the pending request asked for starts.
    void approvePendingControl();
    void startBrowserAgent(const std::string& goal, const std::optional<Uuid>& tabID);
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
    // After a sign-out while the hosted service answers.
    void resetHostedKivoAfterSignOut();
    // The panel is shown; the prompt field takes the focus on the next turn.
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
    Collaborators collaborators_;
    std::shared_ptr<ReplyTask> streamTask_;
    std::shared_ptr<AgentRun> agentRun_;
    // The user removed the "current" chip: the page stays out, also through
    // the context an earlier prompt gathered, until the active page changes.
    bool currentPageContextRemoved_ = false;
    bool isPanelShown_ = false;
    std::int64_t signOutGeneration_ = 0;
    ScheduledTask focusRequest_;
    ScopedConnection activeTab_;
    ScopedConnection tabItems_;
    ScopedConnection account_;
    LifetimeToken lifetime_;
};

} // namespace orvane
