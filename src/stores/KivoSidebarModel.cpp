/*
 * Runs the assistant panel's conversation: it takes a prompt, gathers page context, streams the
 * reply into a placeholder message and turns failures into sentences for the user. A submission is
 * a snapshot of the composer; it passes from submitPrompt through startSubmission and
 * combinedContext to streamRemoteAIResponse, whose handlers end in replyEvent and replyFinished.
 * The current reply is owned by streamTask_, while callbacks hold it weakly and check its
 * cancelled flag, so late answers write nothing. A new submission cancels the previous reply
 * before adding its own messages. Changes of tab, space, account and panel visibility reset parts
 * of the same state.
 */
#include "stores/KivoSidebarModel.h"

#include "models/AIProvider.h"
#include "models/BrowserAgentAction.h"
#include "models/HostText.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/UnicodeText.h"
#include "services/assistant/KivoPreferences.h"
#include "services/assistant/ProviderKeyRedaction.h"
#include "services/assistant/context/KivoContextCompactor.h"
#include "services/assistant/context/KivoContextSections.h"
#include "services/assistant/context/KivoPromptPolicy.h"
#include "services/assistant/replies/EventStreamRequest.h"
#include "services/assistant/replies/KivoReplyError.h"
#include "services/assistant/replies/RemoteKivoService.h"
#include "services/assistant/speech/GStreamerSpeechRecognizer.h"
#include "stores/AISidebarSpeechController.h"
#include "stores/BrowserStore.h"
#include "stores/ItemFields.h"
#include "stores/PaletteHistorySearch.h"
#include "stores/UserStore.h"

#include <gio/gio.h>

#include <algorithm>

namespace orvane {

// One reply: cancelled replies write nothing more, whatever still arrives.
struct KivoSidebarModel::ReplyTask {
    // Also set when a reply ends normally or turns into a permission question, so it means
    // "accepts nothing more" rather than only "stopped by the user".
    bool cancelled = false;
    // What the user sent, to tell their own goal from one the reply set.
    std::string prompt;
    RemoteKivoStream stream;
    // Everything received so far, which can be ahead of the text shown in the message.
    std::string responseText;
    // Characters in the text last written to the message; zero means nothing has been shown yet.
    std::size_t publishedCount = 0;
};

namespace {

constexpr const char* logCategory = "Kivo";
constexpr const char* cutOffText =
    "The reply was cut off before it was finished. Ask again to get the whole answer.";
// The longest goal a permission prompt quotes.
constexpr std::size_t shownGoalLength = 300;

// Runs of white space as one space, trimmed.
std::string collapsedSpaces(const std::string& text) {
    // A space is only noted when met and written before the next visible character, so leading and
    // trailing ones vanish: " a \n b " becomes "a b".
    std::string collapsed;
    bool space = false;
    for (const std::string& character : UnicodeText::characters(text)) {
        if (UnicodeText::isWhitespaceCharacter(character)) {
            space = !collapsed.empty();
            continue;
        }
        if (space)
            collapsed += ' ';
        space = false;
        collapsed += character;
    }
    return collapsed;
}

// Changes ASCII letters only, so the bytes of other UTF-8 characters pass through unchanged.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    return text;
}

} // namespace

// Fills each collaborator that was not supplied with the real service, then connects to the store.
// The fallbacks must come first, because the speech controller below is built from the recognizer
// chosen here.
KivoSidebarModel::KivoSidebarModel(BrowserStore& store, BrowserAgentPageOperations& agentPages,
                                   Collaborators collaborators)
    : store_(store), agentPages_(agentPages), collaborators_(std::move(collaborators)) {
    if (!collaborators_.streamResponse)
        collaborators_.streamResponse = &RemoteKivoService::streamResponse;
    if (!collaborators_.hasDirectKivoAccess)
        collaborators_.hasDirectKivoAccess = [] { return KivoPreferences::hasDirectKivoAccess(); };
    if (!collaborators_.directAPIKey)
        collaborators_.directAPIKey = [] { return KivoPreferences::directAPIKey(); };
    if (!collaborators_.startAgentRun)
        collaborators_.startAgentRun = &BrowserAgentRemoteService::start;
    if (!collaborators_.resumeAgentRun)
        collaborators_.resumeAgentRun = &BrowserAgentRemoteService::resume;
    if (!collaborators_.speechRecognizer)
        collaborators_.speechRecognizer = std::make_shared<GStreamerSpeechRecognizer>();
    // Without a user store there is nothing to refresh, so this one may stay empty and is tested
    // before each use.
    if (!collaborators_.refreshAccount && collaborators_.userStore)
        collaborators_.refreshAccount = [user = collaborators_.userStore] { user->refresh(); };
    speechController_ =
        std::make_unique<AISidebarSpeechController>(collaborators_.speechRecognizer, store_.scheduler());
    // A newly active tab is offered as context again even if the previous page was taken out. The
    // explicit signal is needed because the setter emits nothing when the flag is already true,
    // though the chip now stands for another tab.
    activeTab_ = store_.activeTabID.signalChanged().connect([this] {
        setIncludesCurrentPageContext(true);
        contextChipsChanged_.emit();
    });
    chipSources_.emplace_back(
        mentionedContext.signalChanged().connect([this] { contextChipsChanged_.emit(); }));
    chipSources_.emplace_back(
        includesCurrentPageContext.signalChanged().connect([this] { contextChipsChanged_.emit(); }));
    // History mentions are requested anew for the space now active, and the option list is
    // announced as changed.
    chipSources_.emplace_back(store_.activeSpaceID.signalChanged().connect([this] {
        requestHistoryMentions();
        mentionOptionsChanged_.emit();
    }));
    tabItems_ = store_.tabs.signalItemsChanged().connect(
        [this](const ItemChanges& changes) { tabsChanged(changes); });
    if (auto* user = collaborators_.userStore) {
        // Remembers the count at construction, so that only sign-outs after this point reset the
        // panel.
        signOutGeneration_ = user->signOutGeneration();
        account_ = user->signalChanged().connect([this] { accountChanged(); });
    }
}

// Supplies only the user store; the delegated constructor fills in the rest.
KivoSidebarModel::KivoSidebarModel(BrowserStore& store, BrowserAgentPageOperations& agentPages,
                                   UserStore* userStore)
    : KivoSidebarModel(store, agentPages, [userStore] {
          Collaborators collaborators;
          collaborators.userStore = userStore;
          return collaborators;
      }()) {}

// Flags the task before letting go of it, because a callback that is running may still hold a
// reference and must see that it is cancelled.
KivoSidebarModel::~KivoSidebarModel() {
    // The window goes: its reply stops, and nothing it delivers lands anywhere.
    if (streamTask_)
        streamTask_->cancelled = true;
    streamTask_.reset();
    cancelAgentRun();
    focusRequest_.cancel();
}

// --- sending -------------------------------------------------------------------

void KivoSidebarModel::submitPrompt(std::optional<std::string> text) {
    // A text passed in takes the place of the composer's prompt. Nothing is sent while a page
    // action is being resolved or attachments are still being read, since the snapshot would lack
    // them.
    const std::string submitted = UnicodeText::trimmingWhitespaceAndNewlines(text ? *text : prompt());
    if (isResolvingPageAction() || pendingAttachmentCount() > 0)
        return;
    // The policy is also told whether the conversation already has messages, so what may be sent
    // can depend on that.
    if (!KivoPromptPolicy::canSubmit(submitted, !messages().empty()))
        return;
    startSubmission(makeSubmission(submitted), true);
}

// Copies what the composer holds, because startSubmission empties it before the context has been
// gathered.
KivoSubmission KivoSidebarModel::makeSubmission(const std::string& submitted) const {
    KivoSubmission submission;
    submission.prompt = submitted;
    submission.contextChips = contextChips();
    // The chips become part of a sent message, where they can no longer be taken out.
    for (auto& chip : submission.contextChips)
        chip.isRemovable = false;
    submission.contextMentions = mentionedContext();
    // Taken before the new user message is appended, so the prompt does not also appear among the
    // earlier turns.
    submission.recentTurns = recentTurns();
    if (includesCurrentPageContext())
        submission.currentPageTabID = store_.activeTabID();
    // The active tab is recorded even when its page is not attached: a request to control the
    // browser refers to the tab that was active when the user asked.
    submission.browserControlTabID = store_.activeTabID();
    // A page the user took out of the prompt does not go along through the
    // context an earlier prompt gathered either.
    if (!currentPageContextRemoved_)
        submission.inheritedPageContext = lastSubmittedPageContext();
    return submission;
}

// Blank messages, such as a placeholder whose reply never began, are dropped before the limit is
// applied, so they take no place among the turns kept. With two turns more than recentTurnLimit,
// the two oldest go.
std::vector<AIConversationTurn> KivoSidebarModel::recentTurns() const {
    std::vector<AIConversationTurn> turns;
    for (const auto& message : messages()) {
        auto text = UnicodeText::trimmingWhitespaceAndNewlines(message.text);
        if (text.empty())
            continue;
        turns.push_back({message.role == AISidebarMessageRole::assistant ? AIConversationTurn::Role::assistant
                                                                         : AIConversationTurn::Role::user,
                         std::move(text)});
    }
    if (turns.size() > recentTurnLimit)
        turns.erase(turns.begin(), turns.end() - recentTurnLimit);
    return turns;
}

// The old reply is cancelled before the new messages are added. cancelStream ends every message
// still marked as streaming, so in the other order it would end the new placeholder too.
void KivoSidebarModel::startSubmission(const KivoSubmission& submission, bool appendingUserMessage) {
    writePrompt("", std::nullopt);
    cancelStream();
    const Uuid responseID = Uuid::random();
    messages.modify([&](auto& list) {
        if (appendingUserMessage) {
            AISidebarMessage user;
            user.role = AISidebarMessageRole::user;
            user.text = submission.prompt;
            user.contextChips = submission.contextChips;
            list.push_back(std::move(user));
        }
        // The empty reply carries the id given to runSubmission; later edits find it by that id,
        // wherever it stands in the list.
        AISidebarMessage reply;
        reply.id = responseID;
        reply.role = AISidebarMessageRole::assistant;
        reply.isStreaming = true;
        list.push_back(std::move(reply));
    });
    mentionedContext.set({});
    attachmentPreviewData.set({});
    presentedImagePreview.set(std::nullopt);
    if (attachmentNotice())
        attachmentNotice.set(std::nullopt);
    // The page goes along once; follow-up questions get it through the inherited context until the
    // flag is turned on again.
    includesCurrentPageContext.set(false);
    isMentionMenuPresented.set(false);

    auto task = std::make_shared<ReplyTask>();
    task->prompt = submission.prompt;
    // Must be set before runSubmission: callbacks hold the task weakly, and with no tab to read
    // the context is complete before that call returns.
    streamTask_ = task;
    runSubmission(task, submission, responseID);
}

// Gathers the context, picks between new and inherited context, compacts it if needed and starts
// the stream. Each of these steps depends on the task still being current once the tabs have been
// read.
void KivoSidebarModel::runSubmission(const std::shared_ptr<ReplyTask>& task, const KivoSubmission& submission,
                                     const Uuid& responseID) {
    std::weak_ptr<ReplyTask> weakTask = task;
    combinedContext(submission.contextMentions, submission.currentPageTabID,
                    [this, weakTask, submission, responseID](AIPageContext gathered) {
                        auto task = weakTask.lock();
                        if (!task || task->cancelled)
                            return;
                        AIPageContext context = gathered;
                        // Newly attached context replaces the remembered one; a prompt with
                        // nothing attached falls back on the context of an earlier prompt. It is
                        // remembered before compaction, which depends on the prompt, so a later
                        // question starts from the full context again.
                        if (gathered.hasAttachedContext())
                            lastSubmittedPageContext.set(gathered);
                        else if (submission.inheritedPageContext)
                            context = *submission.inheritedPageContext;
                        if (auto compacted =
                                KivoContextCompactor::compactedContextIfNeeded(context, submission.prompt))
                            context = std::move(*compacted);
                        streamRemoteAIResponse(task, submission.prompt, context, submission.recentTurns,
                                               responseID, submission.browserControlTabID);
                    });
}

// Reads the current page first, then the mentions in their order, and hands over one combined
// context. Title and URL are those of the current page, and the text is the joined sections. The
// state sits in a shared object because tab reads answer through callbacks.
void KivoSidebarModel::combinedContext(const std::vector<AISidebarContextMention>& mentions,
                                       const std::optional<Uuid>& currentPageTabID,
                                       std::function<void(AIPageContext)> completion) {
    struct Gathering {
        std::vector<AISidebarContextMention> mentions;
        std::optional<Uuid> currentPageTabID;
        AIPageContext current;
        std::vector<std::string> sections;
        std::size_t next = 0;
        std::function<void(AIPageContext)> completion;
        std::function<void()> step;
    };
    auto gathering = std::make_shared<Gathering>();
    gathering->mentions = mentions;
    gathering->currentPageTabID = currentPageTabID;
    gathering->completion = std::move(completion);
    auto alive = lifetime_.observer();
    // The step function is stored inside the state it works on, so a strong reference here would
    // form a cycle and the state would never be freed.
    std::weak_ptr<Gathering> weak = gathering;
    // Tabs are read one after the other; each read keeps the state alive.
    gathering->step = [this, alive, weak] {
        auto state = weak.lock();
        if (!state || !alive.isAlive())
            return;
        // History and file mentions are added at once, while a tab starts a read and leaves the
        // function; its answer calls step again. With a file, a tab and a history page, the first
        // run adds the file and asks for the tab with next at 2, and the second run adds the
        // history page.
        while (state->next < state->mentions.size()) {
            const auto& mention = state->mentions[state->next++];
            if (const auto* tabID = mention.tabID()) {
                // The current page is read on its own and already has a section, so mentioning it
                // as well must not add it twice.
                if (*tabID == state->currentPageTabID)
                    continue;
                store_.aiPageContext(*tabID, [alive, state](AIPageContext context) {
                    if (!alive.isAlive())
                        return;
                    state->sections.push_back(
                        contextSection(KivoContextSections::mentionedTabHeading, context));
                    state->step();
                });
                return;
            }
            if (const auto* history = mention.historyContext())
                state->sections.push_back(std::string(KivoContextSections::historyPageHeading) +
                                          ":\nTitle: " + history->title +
                                          "\nURL: " + history->url.absoluteString());
            else if (const auto* file = mention.fileContext())
                state->sections.push_back(std::string(KivoContextSections::uploadedFileHeading) + ": " +
                                          file->name + "\n" + file->text);
        }
        std::string joined;
        for (const auto& section : state->sections) {
            if (UnicodeText::isBlank(section))
                continue;
            if (!joined.empty())
                joined += "\n\n";
            joined += section;
        }
        // Without sections the current page's own text is passed on as it is, with no heading
        // around it.
        AIPageContext result{state->current.title, state->current.url,
                             joined.empty() ? state->current.text : std::optional<std::string>(joined)};
        if (auto done = std::move(state->completion))
            done(std::move(result));
    };
    // The current page becomes a headed section only when mentions follow; alone, it travels in
    // the context's own fields.
    auto begin = [gathering] {
        if (gathering->currentPageTabID && !gathering->mentions.empty())
            gathering->sections.push_back(
                contextSection(KivoContextSections::currentPageHeading, gathering->current));
        gathering->step();
    };
    // With no page to read, gathering starts at once, and without tab mentions it also finishes
    // before this function returns.
    if (!currentPageTabID) {
        begin();
        return;
    }
    store_.aiPageContext(*currentPageTabID, [alive, gathering, begin](AIPageContext context) {
        if (!alive.isAlive())
            return;
        gathering->current = std::move(context);
        begin();
    });
}

// The heading is always written, but missing or empty fields are left out. A page with only a
// title gives the heading and one "Title:" line.
std::string KivoSidebarModel::contextSection(std::string_view heading, const AIPageContext& context) {
    std::string section = std::string(heading) + ":";
    if (context.title && !context.title->empty())
        section += "\nTitle: " + *context.title;
    if (context.url && !context.url->empty())
        section += "\nURL: " + *context.url;
    if (context.text && !context.text->empty())
        section += std::string(KivoContextSections::excerptLine) + *context.text;
    return section;
}

void KivoSidebarModel::streamRemoteAIResponse(const std::shared_ptr<ReplyTask>& task,
                                              const std::string& prompt, const AIPageContext& context,
                                              const std::vector<AIConversationTurn>& recentTurns,
                                              const Uuid& responseID,
                                              const std::optional<Uuid>& browserControlTabID) {
    // The task holds the stream, so the handlers refer back to it weakly. Each event is dropped
    // once the task is gone or cancelled.
    std::weak_ptr<ReplyTask> weakTask = task;
    RemoteKivoStream::Handlers handlers{
        [this, weakTask, responseID, browserControlTabID](const RemoteKivoEvent& event) {
            if (auto task = weakTask.lock(); task && !task->cancelled)
                replyEvent(task, event, responseID, browserControlTabID);
        },
        [this, weakTask, responseID](const std::optional<KivoReplyError>& error) {
            if (auto task = weakTask.lock(); task && !task->cancelled)
                replyFinished(task, error, responseID);
        }};
    task->stream = collaborators_.streamResponse(prompt, context, recentTurns, std::move(handlers));
}

void KivoSidebarModel::replyEvent(const std::shared_ptr<ReplyTask>& task, const RemoteKivoEvent& event,
                                  const Uuid& responseID, const std::optional<Uuid>& browserControlTabID) {
    // The whole text so far is written each time, but not for each delta. The first one shows at
    // once; after a write at 10 characters the next waits until the text has at least 10 plus
    // publishingStride. replyFinished writes whatever is left.
    if (event.kind() == RemoteKivoEvent::Kind::textDelta) {
        task->responseText += event.text();
        const std::size_t count = UnicodeText::characterCount(task->responseText);
        if (task->publishedCount == 0 || count >= task->publishedCount + publishingStride) {
            editMessage(responseID, [&](AISidebarMessage& message) { message.text = task->responseText; });
            task->publishedCount = count;
        }
        return;
    }
    // The reply asks for the tab: it ends here, with the permission sentence.
    task->stream.cancel();
    // Set here so that nothing the stream still delivers can overwrite the permission sentence.
    task->cancelled = true;
    const bool found = editMessage(responseID, [](AISidebarMessage& message) {
        message.text = tr(browserControlConfirmationText);
        message.isStreaming = false;
    });
    // The message is missing when the conversation was cleared, and then there is nothing left to
    // ask permission for.
    if (!found)
        return;
    // For this kind of event the text is the goal to carry out. The tab is the one active at
    // submission, not the one active now.
    pendingBrowserControl.set(
        PendingBrowserControl{event.text(), browserControlTabID, proposerOfGoal(event.text(), task->prompt)});
    // Clears only its own task, so a newer reply that took its place stays current.
    if (streamTask_ == task)
        streamTask_.reset();
}

// Ends the reply in one of three ways: the full text, the partial text with a note that it was cut
// off, or a sentence explaining the failure. The task is closed first, so no later event can
// change the result.
void KivoSidebarModel::replyFinished(const std::shared_ptr<ReplyTask>& task,
                                     const std::optional<KivoReplyError>& error, const Uuid& responseID) {
    task->cancelled = true;
    if (error) {
        // The description is redacted before it is logged, because a provider's error may quote
        // the key.
        Log::error(logCategory, "Kivo remote service request failed: " + safeDescription(*error));
        // What arrived before the stream broke stays, and says it was cut off.
        if (!UnicodeText::isBlank(task->responseText) && brokeOffPartway(*error)) {
            const bool found = editMessage(responseID, [&](AISidebarMessage& message) {
                message.text = task->responseText + "\n\n" + tr(cutOffText);
                message.isStreaming = false;
            });
            if (found && streamTask_ == task)
                streamTask_.reset();
            return;
        }
        showAgentUnavailableMessage(&*error, responseID);
        return;
    }
    // A stream that ends without an error but with nothing visible is treated as a failure, so the
    // user does not see an empty reply.
    if (UnicodeText::isBlank(task->responseText)) {
        showAgentUnavailableMessage(nullptr, responseID);
        return;
    }
    // Writes the complete text, including the last characters that the publishing stride held
    // back.
    const bool found = editMessage(responseID, [&](AISidebarMessage& message) {
        message.text = task->responseText;
        message.isStreaming = false;
    });
    if (found && streamTask_ == task)
        streamTask_.reset();
}

// The domain is compared along with the code, since GLib error codes are only unique within their
// domain.
bool KivoSidebarModel::isCutOff(const KivoReplyError& error) {
    const auto* transport = error.transportError();
    return transport && transport->domain == G_IO_ERROR && transport->code == G_IO_ERROR_PARTIAL_INPUT;
}

bool KivoSidebarModel::brokeOffPartway(const KivoReplyError& error) const {
    if (isCutOff(error))
        return true;
    // Told in the stream, with no status of its own: the answer had begun. A
    // session's or a key's trouble keeps its own sentence.
    const auto* remote = error.remoteError();
    // Comparing with the generic sentence tells whether the error has one of its own. A failure
    // described as "overloaded" does not, so the partial text stays; one that mentions an API key
    // does, and that sentence replaces the partial text.
    return remote && remote->kind() == RemoteKivoError::Kind::server && !remote->status() &&
           agentUnavailableMessage(&error, safeDescription(error)) == agentUnavailableMessage(nullptr, {});
}

// Gives the sentence for session and key problems, and the generic one for the rest. Callers
// compare the result with that of a null error to learn whether a specific sentence was found, so
// the generic text must not be used for a specific case.
std::string KivoSidebarModel::agentUnavailableMessage(const KivoReplyError* error,
                                                      const std::string& description) {
    if (const auto* remote = error ? error->remoteError() : nullptr) {
        if (remote->kind() == RemoteKivoError::Kind::sessionExpired)
            return tr("Your Orvane session has expired. Sign in again to continue.");
        if (remote->kind() == RemoteKivoError::Kind::lockedPersonalKey)
            return remote->errorDescription();
        if (remote->kind() == RemoteKivoError::Kind::missingPersonalKey) {
            if (remote->provider() == AIProvider::openai)
                return tr("Add an OpenAI API key in Settings before using your own key.");
            return tr("Add a {provider} API key in Settings before using your own key.",
                      {{"provider", AIProviders::displayName(remote->provider())}});
        }
    }
    // Recognizes a key problem by wording, whatever the kind of error: "Invalid API Key" matches
    // because the text is lowercased first.
    if (error && lowercased(description).find("api key") != std::string::npos)
        return tr("Add an API key in Settings before using your own key.");
    return tr("Kivo is temporarily unavailable. Please try again later.");
}

// Chooses the sentence from the most specific to the most general: session and key texts, then the
// remote error's kind, then transport, budget and decoding errors. No error at all means an empty
// reply and gives the generic text.
std::string KivoSidebarModel::failureMessage(const KivoReplyError* error,
                                             const std::string& description) const {
    const std::string unavailable = agentUnavailableMessage(nullptr, {});
    if (!error)
        return unavailable;
    // The assistant's own texts for a session, a key and a key's refusal first.
    if (std::string known = agentUnavailableMessage(error, description); known != unavailable)
        return known;
    // With direct access the provider refused the request, otherwise the hosted service did; the
    // sentences below name whichever it was.
    const bool direct = collaborators_.hasDirectKivoAccess();
    const std::string service =
        direct ? AIProviders::displayName(KivoPreferences::directModel().provider) : tr("Orvane Cloud");
    if (const auto* remote = error->remoteError()) {
        switch (remote->kind()) {
        case RemoteKivoError::Kind::missingAccountSession:
            return tr(
                "Kivo needs your Orvane account. Sign in under Kivo in Settings (Ctrl+,), then ask again.");
        case RemoteKivoError::Kind::invalidResponse:
            return remote->errorDescription();
        case RemoteKivoError::Kind::server:
            // Refused for what was asked (4xx), in the words of whoever
            // refused it; an outage (5xx) or a failure told in the stream
            // is the generic text.
            if (remote->status() && *remote->status() >= 400 && *remote->status() <= 499) {
                // A refusal whose body names no reason gets the sentence without one.
                if (UnicodeText::isBlank(description) ||
                    description == EventStreamRequest::unexplainedRefusal())
                    return tr("{service} did not accept this request. Try a shorter question, or start a new "
                              "conversation.",
                              {{"service", service}});
                return tr("{service} did not accept this request: {message}",
                          {{"service", service}, {"message", description}});
            }
            return unavailable;
        // These kinds have their own sentences in agentUnavailableMessage, which is consulted
        // before this switch.
        case RemoteKivoError::Kind::missingPersonalKey:
        case RemoteKivoError::Kind::lockedPersonalKey:
        case RemoteKivoError::Kind::sessionExpired:
            break;
        }
        return unavailable;
    }
    if (const auto* transport = error->transportError()) {
        // Reached when the connection broke before any visible text arrived; with text,
        // replyFinished keeps it and adds this sentence below.
        if (isCutOff(*error))
            return tr(cutOffText);
        // The service is named only with direct access; the hosted case passes no name.
        return transport->userDescription(direct ? std::optional(service) : std::nullopt);
    }
    if (error->budgetError())
        return error->description();
    if (error->decodingError())
        return RemoteKivoError::invalidResponse().errorDescription();
    return unavailable;
}

// Replaces the placeholder's text with the failure sentence and ends its streaming state. A null
// error stands for a reply that came back blank.
void KivoSidebarModel::showAgentUnavailableMessage(const KivoReplyError* error, const Uuid& responseID) {
    const std::string text = failureMessage(error, error ? safeDescription(*error) : std::string());
    const bool found = editMessage(responseID, [&](AISidebarMessage& message) {
        message.text = text;
        message.isStreaming = false;
    });
    if (found)
        streamTask_.reset(); // only the current reply is not cancelled
}

// Errors pass through here before they are logged or shown, so that the personal key is taken out
// of texts that repeat it.
std::string KivoSidebarModel::safeDescription(const KivoReplyError& error) const {
    const auto key = collaborators_.directAPIKey();
    return ProviderKeyRedaction::redacted(error.description(), key ? *key : std::string());
}

// Looks the message up by id on each call, because its position can change between events. False
// means it is no longer in the list, and callers then skip what should follow the edit.
bool KivoSidebarModel::editMessage(const Uuid& id, const std::function<void(AISidebarMessage&)>& edit) {
    const auto& list = messages();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const AISidebarMessage& message) { return message.id == id; });
    if (found == list.end())
        return false;
    messages.editItem(static_cast<std::size_t>(found - list.begin()), edit);
    return true;
}

// --- the conversation and the panel's life ------------------------------------------

void KivoSidebarModel::cancelStream() {
    // The flag is set before the stream is cancelled, so a handler called during the cancellation
    // already finds the task closed.
    if (streamTask_) {
        streamTask_->cancelled = true;
        streamTask_->stream.cancel();
        streamTask_.reset();
    }
    // Stops more than the text reply: a running agent and the questions waiting for the user's
    // answer belong to the same request and end with it.
    cancelAgentRun();
    if (pendingSensitiveAgentAction())
        pendingSensitiveAgentAction.set(std::nullopt);
    if (pendingBrowserControl())
        pendingBrowserControl.set(std::nullopt);
    if (isResolvingPageAction())
        isResolvingPageAction.set(false);
    // The list is modified only if something is streaming, so cancelling an idle panel does not
    // touch the messages.
    const auto& list = messages();
    if (std::any_of(list.begin(), list.end(),
                    [](const AISidebarMessage& message) { return message.isStreaming; }))
        messages.modify([](auto& edited) {
            for (auto& message : edited)
                if (message.isStreaming) {
                    // The text received so far stays as it is; only the streaming mark and the
                    // passing status are removed.
                    message.isStreaming = false;
                    message.transientStatus = std::nullopt;
                }
        });
}

// Besides emptying the list, it forgets the remembered page context, which the first question of
// the new conversation would otherwise inherit. The messages go before cancelStream, which then
// finds none to mark as ended.
void KivoSidebarModel::startNewConversation() {
    resetComposer();
    messages.set({});
    setIncludesCurrentPageContext(true);
    lastSubmittedPageContext.set(std::nullopt);
    cancelStream();
}

// Decides whether the goal is the user's own request or the assistant's wording. Both are compared
// without extra spaces and closing periods or exclamation marks, so "Find  a flight!" and "Find a
// flight" reduce to the same text.
BrowserControlProposer KivoSidebarModel::proposerOfGoal(const std::string& goal, const std::string& prompt) {
    auto comparable = [](const std::string& text) {
        std::string collapsed = collapsedSpaces(text);
        while (!collapsed.empty() && (collapsed.back() == '.' || collapsed.back() == '!'))
            collapsed.pop_back();
        return collapsed;
    };
    const std::string asked = comparable(prompt);
    // A prompt with nothing left to compare never counts as the user's own goal.
    return !asked.empty() && BrowserAgentAction::labelsMatch(comparable(goal), asked)
               ? BrowserControlProposer::user
               : BrowserControlProposer::assistant;
}

// Builds the permission question from three parts: who set the goal, which tab it concerns and
// what is allowed. It is empty when nothing is pending.
std::string KivoSidebarModel::browserControlPermissionMessage() const {
    const auto& pending = pendingBrowserControl();
    if (!pending)
        return {};
    std::string goal = collapsedSpaces(pending->goal);
    // A longer goal is cut to 299 characters plus the ellipsis, so a goal of 450 is shown as
    // exactly 300.
    if (UnicodeText::characterCount(goal) > shownGoalLength)
        goal = UnicodeText::prefixCharacters(goal, shownGoalLength - 1) + "…";
    std::string message =
        pending->proposer == BrowserControlProposer::user
            ? tr("You asked for: “{goal}”", {{"goal", goal}})
            : tr("Kivo proposed this task, in its own words, not yours: “{goal}”", {{"goal", goal}});
    const auto& tabs = store_.tabs();
    // A tab closed since the request is not found, and the line naming it is then left out.
    const auto tab = pending->tabID
                         ? std::find_if(tabs.begin(), tabs.end(),
                                        [&](const BrowserTab& each) { return each.id == pending->tabID; })
                         : tabs.end();
    if (tab != tabs.end()) {
        const std::string title = collapsedSpaces(tab->title);
        const auto host = tab->url ? lowercasedHost(*tab->url) : std::nullopt;
        // The title is quoted and followed by the host in parentheses; without a title the host
        // stands alone, unquoted. If both are missing, no tab line is added.
        std::string shown = title.empty() ? host.value_or("") : "“" + title + "”";
        if (!title.empty() && host && !host->empty())
            shown += " (" + *host + ")";
        if (!shown.empty())
            message += "\n" + tr("Tab: {tab}", {{"tab", shown}});
    }
    message += "\n\n";
    if (pending->proposer == BrowserControlProposer::user)
        message += tr("Kivo can control this tab only for the task you just requested. Sensitive actions "
                      "still require confirmation.");
    else
        message += tr("Kivo can control this tab only for this task, and asks you before each step that "
                      "types or changes the page.");
    return message;
}

// Withdraws only the question; the sentence already written into the conversation stays.
void KivoSidebarModel::cancelPendingBrowserControl() {
    if (pendingBrowserControl())
        pendingBrowserControl.set(std::nullopt);
}

// Stops the reply and any listening, then clears the composer and the remembered page context, so
// nothing gathered before the sign-out goes along with a later question. The messages themselves
// are not removed here.
void KivoSidebarModel::resetHostedKivoAfterSignOut() {
    cancelStream();
    speechController_->cancelListening();
    resetComposer();
    isFileImporterPresented.set(false);
    setIncludesCurrentPageContext(true);
    lastSubmittedPageContext.set(std::nullopt);
    isMentionMenuPresented.set(false);
}

// Clears what the user has typed or attached. Whether the current page is included is left to the
// callers, which turn it on again themselves.
void KivoSidebarModel::resetComposer() {
    // Attachments still being read were chosen for the composer that goes.
    ++attachmentGeneration_;
    if (attachmentNotice())
        attachmentNotice.set(std::nullopt);
    writePrompt("", std::nullopt);
    mentionedContext.set({});
    attachmentPreviewData.set({});
    presentedImagePreview.set(std::nullopt);
}

void KivoSidebarModel::panelAppeared() {
    isPanelShown_ = true;
    auto alive = lifetime_.observer();
    focusRequest_.cancel();
    // The focus is set through the scheduler instead of within this call. By then the panel may be
    // hidden or the model gone, so both are checked again.
    focusRequest_ = store_.scheduler().schedule(Seconds(0), [this, alive] {
        if (alive.isAlive() && isPanelShown_)
            setPromptFocused(true);
    });
    // The hosted session and the account's models are current for the next question.
    if (collaborators_.refreshAccount && !hasDirectKivoAccess())
        collaborators_.refreshAccount();
}

// The shown flag is lowered first, so a focus request still under way has no effect. The reply is
// cancelled too: it does not go on in a hidden panel.
void KivoSidebarModel::panelDisappeared() {
    isPanelShown_ = false;
    focusRequest_.cancel();
    cancelStream();
    speechController_->cancelListening();
    // The next showing starts with a fresh panel; the conversation stays.
    resetComposer();
    isMentionMenuPresented.set(false);
    isFileImporterPresented.set(false);
    selectedMentionIndex.set(0);
    setIncludesCurrentPageContext(true);
    lastSubmittedPageContext.set(std::nullopt);
    setPromptFocused(false);
}

// Turning the page on also forgets that the user once removed it, which lets earlier context be
// inherited again. Turning it off here does not count as such a removal.
void KivoSidebarModel::setIncludesCurrentPageContext(bool include) {
    if (include)
        currentPageContextRemoved_ = false;
    if (includesCurrentPageContext() != include)
        includesCurrentPageContext.set(include);
}

void KivoSidebarModel::tabsChanged(const ItemChanges& changes) {
    const auto activeTabID = store_.activeTabID();
    constexpr auto shown = fieldMask({TabField::title, TabField::url, TabField::faviconSymbol,
                                      TabField::faviconData, TabField::spaceID, TabField::isFavorite,
                                      TabField::isPinned, TabField::folderID, TabField::sortOrder});
    // The mask is inverted because touchesBeyond takes the fields to disregard: only changes to
    // what chips and mention options show or sort by cause a refresh.
    if (touchesBeyond(changes, ~shown)) {
        contextChipsChanged_.emit();
        mentionOptionsChanged_.emit();
    }
    // When the active tab goes to another URL, its page is offered as context again, even if the
    // user had removed the previous one.
    for (const auto& change : changes) {
        if (change.kind == ItemChange::Kind::changed && activeTabID == change.id &&
            (change.fields & fieldBit(TabField::url)) != 0)
            setIncludesCurrentPageContext(true);
    }
}

// The user store signals other changes as well, so only a new sign-out count leads to a reset. The
// count is stored first, which makes each sign-out act once. With direct access the conversation
// does not depend on the account and goes on.
void KivoSidebarModel::accountChanged() {
    const auto generation = collaborators_.userStore->signOutGeneration();
    if (generation == signOutGeneration_)
        return;
    signOutGeneration_ = generation;
    if (generation >= 1 && !hasDirectKivoAccess())
        resetHostedKivoAfterSignOut();
}

bool KivoSidebarModel::hasDirectKivoAccess() const {
    return collaborators_.hasDirectKivoAccess();
}

// --- test mode -------------------------------------------------------------------

std::string KivoSidebarModel::uiTestingAgentState() const {
    // Writes the panel's state as one line for tests. A single greeting, for example, is listed as
    // "0:user:feedback=none:chips=[]:text=Hi", and further messages follow after "||". Texts are
    // inserted unescaped, so separators inside them are not marked.
    auto chipEntry = [](const AISidebarContextChip& chip) { return chip.title + "|" + chip.subtitle; };
    auto chipList = [&](const std::vector<AISidebarContextChip>& chips) {
        std::string joined;
        for (std::size_t i = 0; i < chips.size(); ++i)
            joined += (i ? "," : "") + chipEntry(chips[i]);
        return joined;
    };
    auto lastText = [&](AISidebarMessageRole role) {
        const auto& list = messages();
        // Searches from the end, so the latest message of the role is reported; a role without
        // messages gives an empty text.
        const auto found = std::find_if(list.rbegin(), list.rend(), [&](const AISidebarMessage& message) {
            return message.role == role;
        });
        return found == list.rend() ? std::string() : found->text;
    };
    std::string state = "composerChips=[" + chipList(contextChips()) + "];lastUser=[" +
                        lastText(AISidebarMessageRole::user) + "];lastAssistant=[" +
                        lastText(AISidebarMessageRole::assistant) + "];messages=[";
    const auto& list = messages();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& message = list[i];
        if (i)
            state += "||";
        state += std::to_string(i) + ":" +
                 (message.role == AISidebarMessageRole::user ? "user" : "assistant") + ":feedback=" +
                 (!message.feedback                                          ? "none"
                  : *message.feedback == AISidebarResponseFeedback::positive ? "positive"
                                                                             : "negative") +
                 ":chips=[" + chipList(message.contextChips) + "]:text=" + message.text;
    }
    return state + "]";
}

} // namespace orvane
