#pragma once

#include "models/BrowserAgentControl.h"
#include "models/PageActionKind.h"
#include "models/Uuid.h"

#include <optional>
#include <string>

namespace orvane {

// A planned step that passed the check against the page it was planned on,
// naming its element by the snapshot's reference. In memory only.
struct PageActionProposal {
    PageActionProposal(PageActionKind kind, std::string target, std::optional<std::string> value,
                       std::optional<std::string> browserAgentReference,
                       std::optional<Uuid> browserAgentSnapshotID,
                       std::optional<std::string> browserAgentPageURL,
                       std::optional<BrowserAgentControl::Kind> browserAgentControlKind)
        : kind(kind), target(std::move(target)), value(std::move(value)),
          browserAgentReference(std::move(browserAgentReference)),
          browserAgentSnapshotID(browserAgentSnapshotID), browserAgentPageURL(std::move(browserAgentPageURL)),
          browserAgentControlKind(browserAgentControlKind) {}

    // New for every proposal.
    Uuid id = Uuid::random();
    PageActionKind kind;
    // A scroll's direction ("up" or "down"), a navigation's destination, or
    // the label of the control clicked, selected or filled.
    std::string target;
    // The option to select or the text to enter; absent when empty.
    std::optional<std::string> value;
    // The control's ref; absent for a scroll.
    std::optional<std::string> browserAgentReference;
    std::optional<Uuid> browserAgentSnapshotID;
    // The address of the page it was checked against.
    std::optional<std::string> browserAgentPageURL;
    // Absent for a scroll.
    std::optional<BrowserAgentControl::Kind> browserAgentControlKind;
    // A fill of a password or other secret field: its text is never shown.
    bool valueIsSecret = false;

    friend bool operator==(const PageActionProposal&, const PageActionProposal&) = default;
};

} // namespace orvane
