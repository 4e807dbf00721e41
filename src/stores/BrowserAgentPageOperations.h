#pragma once

#include "models/Forward.h"
#include "models/Uuid.h"
#include "platform/LifetimeToken.h"
#include "stores/Forward.h"

#include <functional>
#include <optional>

namespace orvane {

// The browser agent's page operations: describing a tab's page for the
// planner and carrying out one validated action in it. The workspace is
// reached through the store's operations, the page through its engine.
// Main loop only.
class BrowserAgentPageOperations {
public:
    explicit BrowserAgentPageOperations(BrowserStore& store);
    BrowserAgentPageOperations(const BrowserAgentPageOperations&) = delete;
    BrowserAgentPageOperations& operator=(const BrowserAgentPageOperations&) = delete;

    // The tab's page for the planner: a fresh snapshot of its controls and its
    // readable text (cut to 16,000 characters). A tab still without an address
    // is looked for again every 0.1 s, 20 times at most; none when there is no
    // such tab, no web view or no snapshot. Nothing once this owner is gone.
    void browserAgentPage(const std::optional<Uuid>& tabID,
                          std::function<void(std::optional<BrowserAgentPage>)> completion);
    // Carries out a validated agent action in the tab, after checking that the
    // tab still shows the page it was checked against: a navigation loads its
    // destination here; every other kind runs the page's agent script.
    void performAIPageAction(const PageActionProposal& proposal, const std::optional<Uuid>& tabID,
                             std::function<void(PageActionResult)> completion);

private:
    BrowserStore& store_;
    LifetimeToken lifetime_;
};

} // namespace orvane
