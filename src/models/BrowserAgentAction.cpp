#include "models/BrowserAgentAction.h"

#include "models/Url.h"
#include "platform/GObjectRef.h"
#include "platform/UnicodeText.h"

#include <glib.h>

#include <algorithm>

namespace orvane {

namespace {

const BrowserAgentControl* firstControl(const BrowserAgentPage& page, const std::string& ref) {
    auto found = std::find_if(page.controls.begin(), page.controls.end(),
                              [&](const BrowserAgentControl& control) { return control.ref == ref; });
    return found == page.controls.end() ? nullptr : &*found;
}

// The host as a site: lower case, one leading "www." dropped; the empty
// text for an address without a host. Url keeps the host percent-decoded.
std::string siteHost(const Url& url) {
    std::string host = url.host().value_or("");
    if (g_utf8_validate(host.data(), static_cast<gssize>(host.size()), nullptr)) {
        GLibString lowered(g_utf8_strdown(host.data(), static_cast<gssize>(host.size())));
        host = lowered.get();
    } else {
        std::transform(host.begin(), host.end(), host.begin(),
                       [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    }
    if (host.rfind("www.", 0) == 0)
        host.erase(0, 4);
    return host;
}

bool suits(const BrowserAgentAction& action, const BrowserAgentControl& control,
           const BrowserAgentPage& page) {
    using Kind = BrowserAgentControl::Kind;
    switch (action.kind) {
    case PageActionKind::navigate:
        return control.kind == Kind::link && control.url && action.url && *action.url == *control.url &&
               BrowserAgentAction::sameSite(*control.url, page.url);
    case PageActionKind::click:
        if (control.kind == Kind::field)
            return false;
        return control.kind != Kind::link || BrowserAgentAction::clickStaysOnSite(control.url, page.url);
    case PageActionKind::select:
        if (control.kind != Kind::choice)
            return false;
        return action.value.empty() ||
               std::any_of(control.options.begin(), control.options.end(), [&](const std::string& option) {
                   return BrowserAgentAction::labelsMatch(option, action.value);
               });
    case PageActionKind::fill:
        return control.kind == Kind::field && !action.value.empty();
    case PageActionKind::scroll:
        return false;
    }
    return false;
}

} // namespace

bool BrowserAgentAction::sameSite(const std::string& destination, const std::string& pageURL) {
    auto target = Url::parse(destination);
    auto page = Url::parse(pageURL);
    return target && page && siteHost(*target) == siteHost(*page);
}

// A click on a link opens its destination as a navigation would, so it is
// held to the same site. A script link has no destination of its own; the
// engine leaves its spaces as they are, so it is known by its scheme alone.
bool BrowserAgentAction::clickStaysOnSite(const std::optional<std::string>& linkURL,
                                          const std::string& pageURL) {
    if (!linkURL)
        return true;
    constexpr std::string_view script = "javascript:";
    if (linkURL->size() >= script.size() &&
        g_ascii_strncasecmp(linkURL->c_str(), script.data(), script.size()) == 0)
        return true;
    return sameSite(*linkURL, pageURL);
}

std::string BrowserAgentAction::siteOf(const std::string& address) {
    const auto url = Url::parse(address);
    return url ? siteHost(*url) : std::string();
}

bool BrowserAgentAction::labelsMatch(std::string_view a, std::string_view b) {
    std::string left = UnicodeText::trimmingWhitespaceAndNewlines(a);
    std::string right = UnicodeText::trimmingWhitespaceAndNewlines(b);
    if (!g_utf8_validate(left.data(), static_cast<gssize>(left.size()), nullptr) ||
        !g_utf8_validate(right.data(), static_cast<gssize>(right.size()), nullptr))
        return left == right;
    GLibString foldedLeft(g_utf8_casefold(left.data(), static_cast<gssize>(left.size())));
    GLibString foldedRight(g_utf8_casefold(right.data(), static_cast<gssize>(right.size())));
    return g_utf8_collate(foldedLeft.get(), foldedRight.get()) == 0;
}

std::optional<PageActionProposal> BrowserAgentAction::validatedAction(const BrowserAgentPage& page) const {
    if (snapshotID != page.snapshotID)
        return std::nullopt;
    if (kind == PageActionKind::scroll) {
        if (target != "up" && target != "down")
            return std::nullopt;
        return PageActionProposal(kind, target, std::nullopt, std::nullopt, snapshotID, page.url,
                                  std::nullopt);
    }
    const BrowserAgentControl* control = firstControl(page, target);
    if (!control || control->disabled || control->label != label || !suits(*this, *control, page))
        return std::nullopt;
    std::string proposalTarget = kind == PageActionKind::navigate ? *control->url : control->label;
    PageActionProposal proposal(kind, std::move(proposalTarget),
                                value.empty() ? std::nullopt : std::optional<std::string>(value),
                                control->ref, snapshotID, page.url, control->kind);
    // A field the snapshot marks sensitive is one whose value the page keeps secret.
    proposal.valueIsSecret = kind == PageActionKind::fill && control->sensitive;
    return proposal;
}

} // namespace orvane
