/*
 * Plays the part of the web views without creating any: most operations are logged in calls, and
 * answers come from maps the test fills by tab. Loading and removing keep liveTabs in step, so a
 * test can see which tabs would hold a web view. Completions run before the method returns, except
 * those of snapshotImage and prepareMiniPlayerReturn, which wait in pendingSnapshots. Code tested
 * with it must therefore cope with being called back at once.
 */
#include "support/RecordingWebViewCoordinator.h"

#include <sstream>

namespace orvane::testing {

std::vector<RecordingWebViewCoordinator::Call>
RecordingWebViewCoordinator::callsNamed(const std::string& name) const {
    // Returns copies in the order the calls were made, so later calls do not change a list already
    // taken.
    std::vector<Call> result;
    for (const auto& call : calls) {
        if (call.name == name)
            result.push_back(call);
    }
    return result;
}

void RecordingWebViewCoordinator::record(const std::string& name, const Uuid& id, const std::string& url) {
    calls.push_back({name, id, url});
}

void RecordingWebViewCoordinator::load(const Url& url, const Uuid& tabID) {
    record("load", tabID, url.absoluteString());
    liveTabs.insert(tabID);
}

void RecordingWebViewCoordinator::ensureLoaded(const BrowserTab& tab) {
    // A tab without an address is logged with an empty one.
    record("ensureLoaded", tab.id, tab.url ? tab.url->absoluteString() : std::string());
    // The welcome page needs no web view, so the call is logged but the tab does not become live.
    if (!tab.isWelcomePage())
        liveTabs.insert(tab.id);
}

void RecordingWebViewCoordinator::removeWebView(const Uuid& tabID, HibernationData) {
    record("removeWebView", tabID);
    // Removing a tab that is not live changes nothing here, yet the call is still logged.
    liveTabs.erase(tabID);
}

void RecordingWebViewCoordinator::removeWebsiteData(const Uuid& dataStoreID) {
    record("removeWebsiteData", dataStoreID);
}

void RecordingWebViewCoordinator::snapshotImage(const Uuid& tabID, double, ImageCompletion completion) {
    record("snapshotImage", tabID);
    // Held back so that a test can act between the request and its answer, such as closing the
    // tab; running the entry delivers an empty image.
    pendingSnapshots.push_back([completion] { completion({}); });
}

void RecordingWebViewCoordinator::prepareMiniPlayerReturn(const Uuid& tabID, ImageCompletion completion) {
    record("prepareMiniPlayerReturn", tabID);
    pendingSnapshots.push_back([completion] { completion({}); });
}

void RecordingWebViewCoordinator::captureVisiblePage(const Uuid& tabID, ImageCompletion completion) {
    // Not logged, unlike its neighbours; a tab without a prepared capture gets an empty image.
    auto found = visibleCaptures.find(tabID);
    completion(found == visibleCaptures.end() ? Image() : found->second);
}

void RecordingWebViewCoordinator::waitForAIPageContextSettled(const Uuid& tabID,
                                                              std::function<void()> completion) {
    record("waitForAIPageContextSettled", tabID);
    completion();
}

void RecordingWebViewCoordinator::readablePageText(const Uuid& tabID, ReadablePageCompletion completion) {
    record("readablePageText", tabID);
    auto found = readableTexts.find(tabID);
    // A tab with no entry and one whose entry holds no text both count as unreadable.
    if (found == readableTexts.end() || !found->second) {
        completion(std::nullopt);
        return;
    }
    auto title = readableTitles.find(tabID);
    // A missing title does not make the page unreadable; it is passed on as an empty string.
    completion(ReadablePage{title == readableTitles.end() ? "" : title->second, *found->second});
}

void RecordingWebViewCoordinator::visiblePageControlsText(const Uuid& tabID, TextCompletion completion) {
    record("visiblePageControlsText", tabID);
    auto found = controlsTexts.find(tabID);
    completion(found == controlsTexts.end() ? std::nullopt : found->second);
}

void RecordingWebViewCoordinator::browserAgentSnapshot(const Uuid& tabID,
                                                       BrowserAgentSnapshotCompletion completion) {
    record("browserAgentSnapshot", tabID);
    auto found = agentSnapshots.find(tabID);
    // The found snapshot is wrapped so that both branches have the same optional type.
    completion(found == agentSnapshots.end() ? std::nullopt : std::optional(found->second));
}

void RecordingWebViewCoordinator::performAIPageAction(const PageActionProposal& proposal, const Uuid& tabID,
                                                      PageActionCompletion completion) {
    record("performAIPageAction", tabID);
    // The whole proposal is kept, as the log entry holds only the name and tab. Each action gets
    // the same agentActionResult until the test changes it.
    agentActions.push_back(proposal);
    completion(agentActionResult);
}

void RecordingWebViewCoordinator::waitForBrowserAgentPageSettled(const Uuid& tabID,
                                                                 std::function<void()> completion) {
    record("waitForBrowserAgentPageSettled", tabID);
    completion();
}

std::string RecordingWebViewCoordinator::number(double value) {
    std::ostringstream text;
    // Default stream formatting drops trailing zeros and keeps six significant digits: 1.0 gives
    // "1", 0.25 gives "0.25" and 1234567 gives "1.23457e+06".
    text << value;
    return text.str();
}

void RecordingWebViewCoordinator::createWebArchiveData(const Uuid&, DataCompletion completion) {
    // Fails each time without being logged, which takes the caller down its error path.
    completion(tl::unexpected(WebContentError{WebContentError::Kind::fileNoSuchFile, "no web view"}));
}

void RecordingWebViewCoordinator::createPDFData(const Uuid&, DataCompletion completion) {
    completion(tl::unexpected(WebContentError{WebContentError::Kind::fileNoSuchFile, "no web view"}));
}

void RecordingWebViewCoordinator::find(const std::string&, FindDirection, const Uuid& tabID,
                                       std::function<void(bool)> completion) {
    record("find", tabID);
    // The completion is optional here; when given, it hears that nothing was found.
    if (completion)
        completion(false);
}

} // namespace orvane::testing
