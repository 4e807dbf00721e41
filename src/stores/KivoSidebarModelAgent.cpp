/*
 * Runs a browser agent on one tab as a loop: read the page, put it to the planner, carry out the
 * action it answers with, wait for the page to settle, read it again and report back.
 * startBrowserAgent opens the loop, continueBrowserAgent judges each answer, and
 * executeBrowserAgentAction and resume lead into the next round. agentRun_ holds the one current
 * run, while callbacks keep weak references and give up once it is gone or cancelled. A step that
 * needs consent waits in pendingSensitiveAgentAction until it is approved or stopped.
 */
#include "stores/KivoSidebarModel.h"

#include "models/BrowserAgentAction.h"
#include "models/BrowserAgentActionOutcome.h"
#include "models/BrowserAgentPage.h"
#include "models/BrowserAgentPolicy.h"
#include "models/BrowserAgentRunResponse.h"
#include "models/PageActionResult.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/UnicodeText.h"
#include "services/assistant/agent/BrowserAgentRemoteService.h"
#include "services/assistant/replies/KivoReplyError.h"
#include "stores/BrowserAgentPageOperations.h"
#include "stores/BrowserStore.h"
#include "stores/WebViewCoordinating.h"

#include <algorithm>

namespace orvane {

// One agent run: its identity, the planner request in flight, and how far
// it has gone against its limits. A cancelled run writes nothing more.
struct KivoSidebarModel::AgentRun {
    BrowserAgentRunState state;
    // Set by finishBrowserAgent and cancelAgentRun. Callbacks test it after locking their weak
    // reference, since another holder may keep an ended run alive.
    bool cancelled = false;
    int answers = 0;
    // The user stopped a step and the planner is being told.
    bool stopping = false;
    BrowserAgentRemoteService::Step request;
    // Set once and not renewed between steps, so the limit also covers time spent waiting for the
    // user's approval.
    ScheduledTask deadline;
    ScheduledTask nextStep;
    // Text for secret fields planned so far: the planner's messages may
    // quote it, and it is masked wherever the run shows them.
    std::vector<std::string> secrets;
    // The site of the tab's page when the user allowed the run, which the
    // permission prompt named.
    std::string site;

    // Secrets stay listed for the whole run, so a later message quoting an earlier field is masked
    // too. The list must not hold an empty string: it would match at any position and the search
    // would not end.
    std::string masked(std::string text) const {
        for (const auto& secret : secrets)
            for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
                text.replace(at, secret.size(), BrowserAgentPolicy::maskedValue);
        return text;
    }
};

namespace {

constexpr const char* logCategory = "Kivo";

} // namespace

void KivoSidebarModel::approvePendingControl() {
    if (!pendingBrowserControl())
        return;
    // Copied first, because clearing the property destroys the value. Clearing before starting
    // means a second approval finds nothing and starts no second run.
    const auto pending = *pendingBrowserControl();
    pendingBrowserControl.set(std::nullopt);
    startBrowserAgent(pending.goal, pending.tabID, pending.proposer);
}

// Posts a streaming message for the run to write into, replaces any run in progress and asks for
// the page. The planner is contacted only once that page arrives.
void KivoSidebarModel::startBrowserAgent(const std::string& goal, const std::optional<Uuid>& tabID,
                                         BrowserControlProposer proposer) {
    if (!tabID) {
        messages.modify([](auto& list) {
            AISidebarMessage message;
            message.role = AISidebarMessageRole::assistant;
            message.text = tr("That browser tab is no longer open.");
            list.push_back(std::move(message));
        });
        return;
    }
    const Uuid responseID = Uuid::random();
    messages.modify([&](auto& list) {
        AISidebarMessage message;
        message.id = responseID;
        message.role = AISidebarMessageRole::assistant;
        message.isStreaming = true;
        message.transientStatus = tr("Looking at this page…");
        list.push_back(std::move(message));
    });
    // cancelAgentRun leaves this flag alone, so ending the previous run does not undo it;
    // finishBrowserAgent lowers it.
    isResolvingPageAction.set(true);
    cancelAgentRun();
    auto run = std::make_shared<AgentRun>();
    run->state = BrowserAgentRunState{Uuid::random(), goal, *tabID, responseID, proposer};
    const auto& tabs = store_.tabs();
    const auto tab =
        std::find_if(tabs.begin(), tabs.end(), [&](const BrowserTab& each) { return each.id == *tabID; });
    if (tab != tabs.end() && tab->url)
        run->site = BrowserAgentAction::siteOf(tab->url->absoluteString());
    // The model now owns the run. Dropping agentRun_ lets it be freed, and callbacks that come
    // later find nothing to lock.
    agentRun_ = run;
    std::weak_ptr<AgentRun> weak = run;
    run->deadline = store_.scheduler().schedule(agentTimeLimit, [this, weak] {
        if (auto run = weak.lock(); run && !run->cancelled)
            finishBrowserAgent(run, tr("I stopped because this task took too long."));
    });
    agentPages_.browserAgentPage(*tabID, [this, weak](std::optional<BrowserAgentPage> page) {
        auto run = weak.lock();
        if (!run || run->cancelled)
            return;
        if (!page) {
            finishBrowserAgent(run, tr("That browser tab is no longer available."));
            return;
        }
        // The page travels with the request, because the action in the answer is validated against
        // the page the planner was shown.
        run->request = collaborators_.startAgentRun(
            run->state.runID, run->state.goal, *page,
            [this, weak, page = *page](BrowserAgentRemoteService::Result answer) {
                if (auto run = weak.lock(); run && !run->cancelled)
                    answered(run, std::move(answer), page);
            });
    });
}

void KivoSidebarModel::answered(const std::shared_ptr<AgentRun>& run,
                                BrowserAgentRemoteService::Result answer, const BrowserAgentPage& page) {
    if (!answer) {
        // An error may quote a secret, and the masking in finishBrowserAgent would not cover the
        // log.
        const std::string description = safeDescription(answer.error());
        Log::error(logCategory, "Browser agent failed: " + run->masked(description));
        finishBrowserAgent(run, failureMessage(&answer.error(), run->masked(description)));
        return;
    }
    // Each answer is taken up on a turn of its own, so a long run is a loop
    // of steps rather than calls nested in one another.
    std::weak_ptr<AgentRun> weak = run;
    run->nextStep =
        store_.scheduler().schedule(Seconds(0), [this, weak, response = std::move(*answer), page] {
            if (auto run = weak.lock(); run && !run->cancelled)
                continueBrowserAgent(run, response, page);
        });
}

void KivoSidebarModel::continueBrowserAgent(const std::shared_ptr<AgentRun>& run,
                                            const BrowserAgentRunResponse& response,
                                            const BrowserAgentPage& page) {
    // Tested before the status, so leaving the tab ends the run even when the answer was complete.
    // It is tested once per answer, not while an action is under way.
    if (store_.activeTabID() != run->state.tabID) {
        finishBrowserAgent(run, tr("I stopped because you switched to another tab."));
        return;
    }
    switch (response.status) {
    case BrowserAgentRunResponse::Status::complete:
        finishBrowserAgent(run, response.message.empty() ? tr("Done.") : response.message);
        return;
    case BrowserAgentRunResponse::Status::blocked:
        finishBrowserAgent(run, response.message.empty() ? tr("I need your help before I can continue.")
                                                         : response.message);
        return;
    case BrowserAgentRunResponse::Status::action:
        break;
    }
    // Counted before comparing: with a limit of 3, the third action still goes ahead and the
    // fourth ends the run. Complete and blocked answers have returned before this.
    if (++run->answers > agentStepLimit) {
        finishBrowserAgent(run, tr("I stopped because this task took too many steps."));
        return;
    }
    const auto proposal = response.action ? response.action->validatedAction(page) : std::nullopt;
    if (!proposal) {
        updateBrowserAgentStatus(run->state, tr("Refreshing the page controls…"));
        // A rejected action does not end the run: the planner gets the failure with the same page
        // and may answer again. The attempt is already counted, so repeated rejections reach the
        // step limit.
        resume(run,
               BrowserAgentActionOutcome{BrowserAgentActionOutcome::Status::failed,
                                         "Orvane rejected the action because its page reference was stale or "
                                         "unverified.",
                                         page},
               page);
        return;
    }
    // Recorded before the status below is shown, so a status quoting the value is masked too.
    if (proposal->valueIsSecret && proposal->value && !proposal->value->empty())
        run->secrets.push_back(*proposal->value);
    updateBrowserAgentStatus(run->state, run->masked(browserAgentStatus(*response.action)));
    if (BrowserAgentPolicy::requiresConfirmation(*response.action, page, run->state.proposer, run->site)) {
        // The run now rests with no request or step outstanding. Approval, refusal, the deadline
        // or a cancellation moves it on.
        pendingSensitiveAgentAction.set(
            PendingSensitiveAgentAction{Uuid::random(), *proposal, run->state, page.url});
        return;
    }
    executeBrowserAgentAction(run, *proposal, page.url);
}

// Reports an outcome under the same run ID and hands the reply to answered, which closes the loop.
// The next action is validated against the page given here.
void KivoSidebarModel::resume(const std::shared_ptr<AgentRun>& run, const BrowserAgentActionOutcome& outcome,
                              const BrowserAgentPage& page) {
    std::weak_ptr<AgentRun> weak = run;
    run->request = collaborators_.resumeAgentRun(
        run->state.runID, outcome, [this, weak, page](BrowserAgentRemoteService::Result answer) {
            if (auto run = weak.lock(); run && !run->cancelled)
                answered(run, std::move(answer), page);
        });
}

// Each stage here is asynchronous and the run can end during any of them, so each callback locks
// and checks it again. A failed action is reported to the planner rather than ending the run.
void KivoSidebarModel::executeBrowserAgentAction(const std::shared_ptr<AgentRun>& run,
                                                 const PageActionProposal& proposal,
                                                 const std::string& previousURL) {
    std::weak_ptr<AgentRun> weak = run;
    const Uuid tabID = run->state.tabID;
    // The settle wait does not need the address the page had.
    (void)previousURL;
    agentPages_.performAIPageAction(proposal, tabID, [this, weak, tabID](PageActionResult result) {
        auto run = weak.lock();
        if (!run || run->cancelled)
            return;
        updateBrowserAgentStatus(run->state, tr("Checking the result…"));
        // Reading straight after the action could catch a page still changing, and the planner
        // would plan on outdated controls.
        store_.webCoordinator().waitForBrowserAgentPageSettled(tabID, [this, weak, tabID, result] {
            auto run = weak.lock();
            if (!run || run->cancelled)
                return;
            agentPages_.browserAgentPage(tabID, [this, weak, result](std::optional<BrowserAgentPage> page) {
                auto run = weak.lock();
                if (!run || run->cancelled)
                    return;
                if (!page) {
                    finishBrowserAgent(run, tr("That browser tab is no longer available."));
                    return;
                }
                resume(run,
                       BrowserAgentActionOutcome{result.isFailure()
                                                     ? BrowserAgentActionOutcome::Status::failed
                                                     : BrowserAgentActionOutcome::Status::executed,
                                                 result.message(), *page},
                       *page);
            });
        });
    });
}

void KivoSidebarModel::approveSensitiveAgentAction() {
    if (!pendingSensitiveAgentAction() || !agentRun_)
        return;
    const auto pending = *pendingSensitiveAgentAction();
    // Cleared before the action runs, so approving twice carries it out once.
    pendingSensitiveAgentAction.set(std::nullopt);
    executeBrowserAgentAction(agentRun_, pending.action, pending.previousURL);
}

// Declines the waiting action. Unlike resume, it sends the reply straight to finishBrowserAgent,
// so the run ends even if the planner proposes another step.
void KivoSidebarModel::stopPendingSensitiveAgentAction() {
    if (!pendingSensitiveAgentAction() || !agentRun_)
        return;
    pendingSensitiveAgentAction.set(std::nullopt);
    auto run = agentRun_;
    run->stopping = true;
    std::weak_ptr<AgentRun> weak = run;
    run->request = collaborators_.resumeAgentRun(
        run->state.runID,
        BrowserAgentActionOutcome{BrowserAgentActionOutcome::Status::rejected,
                                  "The user did not approve this action.", std::nullopt},
        [this, weak](BrowserAgentRemoteService::Result answer) {
            auto run = weak.lock();
            if (!run || run->cancelled)
                return;
            finishBrowserAgent(run, answer ? answer->message : tr("I stopped before making that change."));
        });
}

// Writes the closing text, then shuts down what the run still has open. The message is masked
// here, so callers may pass the planner's words unchanged.
void KivoSidebarModel::finishBrowserAgent(const std::shared_ptr<AgentRun>& run, const std::string& message) {
    editMessage(run->state.responseID, [&](AISidebarMessage& edited) {
        edited.text = run->masked(message);
        edited.isStreaming = false;
        edited.transientStatus = std::nullopt;
    });
    // Marked before the handles are cancelled, so a callback set off by the cancelling finds the
    // run already over.
    run->cancelled = true;
    run->request.cancel();
    run->deadline.cancel();
    run->nextStep.cancel();
    if (agentRun_ == run)
        agentRun_.reset();
    // A question still open, for example when the deadline passes, goes with its run; otherwise it
    // would stay on offer with no run to act in.
    if (pendingSensitiveAgentAction())
        pendingSensitiveAgentAction.set(std::nullopt);
    if (isResolvingPageAction())
        isResolvingPageAction.set(false);
}

void KivoSidebarModel::cancelAgentRun() {
    if (!agentRun_)
        return;
    // A run the user stopped ends with that sentence however its last
    // request ends, cancelled too; any other cancelled run writes nothing.
    if (agentRun_->stopping)
        editMessage(agentRun_->state.responseID, [](AISidebarMessage& edited) {
            edited.text = tr("I stopped before making that change.");
            edited.isStreaming = false;
            edited.transientStatus = std::nullopt;
        });
    agentRun_->cancelled = true;
    agentRun_->request.cancel();
    agentRun_->deadline.cancel();
    agentRun_->nextStep.cancel();
    agentRun_.reset();
}

void KivoSidebarModel::updateBrowserAgentStatus(const BrowserAgentRunState& state, const std::string& text) {
    const auto& list = messages();
    const auto found = std::find_if(list.begin(), list.end(), [&](const AISidebarMessage& message) {
        return message.id == state.responseID;
    });
    // A late status must not appear under a message that already has its final text.
    if (found == list.end() || !found->isStreaming)
        return;
    editMessage(state.responseID, [&](AISidebarMessage& message) { message.transientStatus = text; });
}

// Prefers the planner's own words and falls back on a sentence for the kind of action. The result
// is unmasked, so the caller masks it before showing it.
std::string KivoSidebarModel::browserAgentStatus(const BrowserAgentAction& action) {
    if (auto message = UnicodeText::trimmingWhitespaceAndNewlines(action.message); !message.empty())
        return message;
    switch (action.kind) {
    case PageActionKind::navigate:
        return tr("Opening {label}…", {{"label", action.label}});
    case PageActionKind::click:
        return tr("Using {label}…", {{"label", action.label}});
    case PageActionKind::select: {
        // Names the chosen option where there is one: a value of " Large " gives "Selecting
        // Large…", a blank one gives the control's label.
        const auto value = UnicodeText::trimmingWhitespaceAndNewlines(action.value);
        return tr("Selecting {label}…", {{"label", value.empty() ? action.label : value}});
    }
    case PageActionKind::fill:
        return tr("Entering information in {label}…", {{"label", action.label}});
    case PageActionKind::scroll:
        return tr("Scrolling the page…");
    }
    return {};
}

} // namespace orvane
