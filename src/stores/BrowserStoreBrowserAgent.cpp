// The window store's side of the browser agent's loop: describing a tab's page
// for the planner and carrying out one validated action in it.
#include "models/BrowserAgentPage.h"
#include "models/BrowserAgentSnapshot.h"
#include "models/PageActionProposal.h"
#include "models/PageActionResult.h"
#include "platform/Localization.h"
#include "platform/UnicodeText.h"
#include "stores/BrowserStore.h"

#include <algorithm>
#include <memory>

namespace orvane {

namespace {

// Longer page text is cut here, counted in characters as UnicodeText::prefixCharacters counts
// them, not in bytes.
constexpr std::size_t pageTextLimit = 16000;
// Repeats after the first lookup. A tab that never gets an address is looked up 21 times with 20
// pauses of 0.1 seconds, so the caller hears nullopt after about two seconds.
constexpr int addressLookups = 20;
constexpr double addressPause = 0.1;

} // namespace

// Waits for the tab to have an address, then reads its text and takes its snapshot, one after the
// other. Completion gets nullopt when there is no tab ID, no address in time, no snapshot, or the
// tab is gone by the end. It is not called at all if the store's lifetime ends first.
void BrowserStore::browserAgentPage(const std::optional<Uuid>& tabID,
                                    std::function<void(std::optional<BrowserAgentPage>)> completion) {
    if (!tabID) {
        completion(std::nullopt);
        return;
    }
    const Uuid id = *tabID;
    auto alive = lifetimeToken();
    // Searches the list afresh on each call and returns a copy, so no reference into the list is
    // held across the asynchronous steps. A tab without an address counts as not found, which is
    // why url can be dereferenced further down.
    auto tabWithAddress = [this, id]() -> std::optional<BrowserTab> {
        const auto& list = tabs();
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const BrowserTab& tab) { return tab.id == id && tab.url; });
        return found == list.end() ? std::nullopt : std::optional(*found);
    };
    auto describe = [this, alive, id, tabWithAddress, completion] {
        webCoordinator_->readablePageText(id, [this, alive, id, tabWithAddress,
                                               completion](std::optional<std::string> text) {
            if (!alive.isAlive())
                return;
            webCoordinator_->browserAgentSnapshot(
                id, [alive, tabWithAddress, text, completion](std::optional<BrowserAgentSnapshot> snapshot) {
                    if (!alive.isAlive())
                        return;
                    // The tab may have closed while the scripts ran.
                    const auto tab = tabWithAddress();
                    if (!snapshot || !tab) {
                        completion(std::nullopt);
                        return;
                    }
                    BrowserAgentPage page;
                    page.snapshotID = snapshot->id;
                    page.title = UnicodeText::trimmingWhitespaceAndNewlines(tab->title);
                    page.url = tab->url->absoluteString();
                    // Missing text does not fail the request: the page goes out with empty text,
                    // whereas a missing snapshot ends it above.
                    page.text = UnicodeText::prefixCharacters(text.value_or(""), pageTextLimit);
                    page.controls = std::move(snapshot->controls);
                    completion(std::move(page));
                });
        });
    };
    // A tab just made may get its address a moment later. Each lookup holds
    // the next one only through the scheduled callback.
    auto lookup = std::make_shared<std::function<void(int)>>();
    // The function captures a pointer to itself. A shared one would form a cycle that is never
    // freed, so it captures a weak one and locks it for each repeat.
    std::weak_ptr<std::function<void(int)>> weakLookup = lookup;
    *lookup = [this, alive, tabWithAddress, describe, completion, weakLookup](int repeated) {
        if (!alive.isAlive())
            return;
        if (tabWithAddress()) {
            describe();
            return;
        }
        auto next = weakLookup.lock();
        if (repeated >= addressLookups || !next) {
            completion(std::nullopt);
            return;
        }
        scheduler_->schedule(Seconds(addressPause), [next, repeated] { (*next)(repeated + 1); });
    };
    (*lookup)(0);
}

void BrowserStore::performAIPageAction(const PageActionProposal& proposal, const std::optional<Uuid>& tabID,
                                       std::function<void(PageActionResult)> completion) {
    const auto index = tabID ? tabIndex(*tabID) : std::nullopt;
    if (!index) {
        completion(PageActionResult::failed(tr("That page is no longer open.")));
        return;
    }
    const BrowserTab& tab = tabs()[*index];
    // Only a proposal that carries a page address is held to it. The tab must still show exactly
    // that address, and a tab with no address fails the check too.
    if (proposal.browserAgentPageURL &&
        (!tab.url || tab.url->absoluteString() != *proposal.browserAgentPageURL)) {
        completion(
            PageActionResult::failed(tr("Orvane stopped because the page changed after it was inspected.")));
        return;
    }
    if (proposal.kind != PageActionKind::navigate) {
        webCoordinator_->performAIPageAction(proposal, tab.id, std::move(completion));
        return;
    }
    const auto destination = navigationService_.explicitDestinationURL(proposal.target);
    if (!destination) {
        completion(PageActionResult::failed(tr("I could not understand that destination.")));
        return;
    }
    // Copied because tab is a reference into the store's list, and the calls below should not
    // depend on that reference staying valid.
    const Uuid id = tab.id;
    setURL(*destination, title(*destination), id);
    webCoordinator_->load(*destination, id);
    // Reported as soon as load returns; the outcome of the load itself is not checked here.
    completion(
        PageActionResult::executed(tr("Navigated to {url}.", {{"url", destination->absoluteString()}})));
}

} // namespace orvane
