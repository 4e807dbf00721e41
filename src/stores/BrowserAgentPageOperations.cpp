/*
 * Describes a tab's page for the browser agent and carries out one proposed action in it. A
 * description runs in stages: wait for the tab to have an address, read the page's text, take the
 * snapshot, then look the tab up once more and build the answer. An action is checked against the
 * tab's current address, then goes to the web coordinator or, for a navigation, is handled here.
 */
#include "stores/BrowserAgentPageOperations.h"

#include "models/BrowserAgentPage.h"
#include "models/BrowserAgentSnapshot.h"
#include "models/PageActionProposal.h"
#include "models/PageActionResult.h"
#include "models/TabAddressRules.h"
#include "platform/Localization.h"
#include "platform/UnicodeText.h"
#include "stores/BrowserStore.h"
#include "stores/WebViewCoordinating.h"

#include <algorithm>
#include <memory>

namespace orvane {

namespace {

constexpr std::size_t pageTextLimit = 16000;
// The first lookup is immediate and up to 20 more follow, each after 0.1 s, so a tab that never
// gets an address is given up after about 2 seconds.
constexpr int addressLookups = 20;
constexpr double addressPause = 0.1;

} // namespace

BrowserAgentPageOperations::BrowserAgentPageOperations(BrowserStore& store) : store_(store) {}

void BrowserAgentPageOperations::browserAgentPage(
    const std::optional<Uuid>& tabID, std::function<void(std::optional<BrowserAgentPage>)> completion) {
    if (!tabID) {
        completion(std::nullopt);
        return;
    }
    const Uuid id = *tabID;
    auto alive = lifetime_.observer();
    // Searches the store's current list on each call and returns a copy, so no reference into the
    // list is kept while a stage waits. A tab without an address counts as not found.
    auto tabWithAddress = [this, id]() -> std::optional<BrowserTab> {
        const auto& list = store_.tabs();
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const BrowserTab& tab) { return tab.id == id && tab.url; });
        return found == list.end() ? std::nullopt : std::optional(*found);
    };
    auto describe = [this, alive, id, tabWithAddress, completion] {
        store_.webCoordinator().readablePageText(
            id, [this, alive, id, tabWithAddress,
                 completion](std::optional<WebViewCoordinating::ReadablePage> read) {
                if (!alive.isAlive())
                    return;
                // Missing text does not end the description: the page is then reported with empty
                // text. A missing snapshot does end it, further down.
                std::string text = read ? std::move(read->text) : std::string();
                store_.webCoordinator().browserAgentSnapshot(
                    id,
                    [alive, tabWithAddress, text, completion](std::optional<BrowserAgentSnapshot> snapshot) {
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
                        // The address can be read without a test because tabWithAddress returns
                        // only tabs that have one.
                        page.url = tab->url->absoluteString();
                        page.text = UnicodeText::prefixCharacters(text, pageTextLimit);
                        page.controls = std::move(snapshot->controls);
                        completion(std::move(page));
                    });
            });
    };
    // A tab just made may get its address a moment later. Each lookup holds
    // the next one only through the scheduled callback.
    auto lookup = std::make_shared<std::function<void(int)>>();
    // The function captures itself weakly: a strong pointer would make it own itself, and it would
    // never be freed.
    std::weak_ptr<std::function<void(int)>> weakLookup = lookup;
    *lookup = [this, alive, tabWithAddress, describe, completion, weakLookup](int repeated) {
        if (!alive.isAlive())
            return;
        if (tabWithAddress()) {
            describe();
            return;
        }
        // The lock succeeds during the first lookup because `lookup` is still in scope, and in
        // later ones because the scheduled callback holds the function.
        auto next = weakLookup.lock();
        if (repeated >= addressLookups || !next) {
            completion(std::nullopt);
            return;
        }
        store_.scheduler().schedule(Seconds(addressPause), [next, repeated] { (*next)(repeated + 1); });
    };
    (*lookup)(0);
}

void BrowserAgentPageOperations::performAIPageAction(const PageActionProposal& proposal,
                                                     const std::optional<Uuid>& tabID,
                                                     std::function<void(PageActionResult)> completion) {
    // A missing id and an id that is not in the list both end up as tabs.end(), so one test
    // answers for both.
    const auto& tabs = store_.tabs();
    const auto found = tabID ? std::find_if(tabs.begin(), tabs.end(),
                                            [&](const BrowserTab& tab) { return tab.id == *tabID; })
                             : tabs.end();
    if (found == tabs.end()) {
        completion(PageActionResult::failed(tr("That page is no longer open.")));
        return;
    }
    const BrowserTab& tab = *found;
    // Whole address strings are compared, so any difference stops the action, as does a tab that
    // has lost its address. A proposal that carries no page address skips this check.
    if (proposal.browserAgentPageURL &&
        (!tab.url || tab.url->absoluteString() != *proposal.browserAgentPageURL)) {
        completion(
            PageActionResult::failed(tr("Orvane stopped because the page changed after it was inspected.")));
        return;
    }
    if (proposal.kind != PageActionKind::navigate) {
        // The completion is handed over here, so the coordinator reports the result of these
        // kinds.
        store_.webCoordinator().performAIPageAction(proposal, tab.id, std::move(completion));
        return;
    }
    const auto destination = store_.navigationService().explicitDestinationURL(proposal.target);
    if (!destination) {
        completion(PageActionResult::failed(tr("I could not understand that destination.")));
        return;
    }
    if (!TabAddressRules::opensWhenAsked(*destination)) {
        completion(PageActionResult::failed(
            tr("Orvane cannot open {url}.", {{"url", destination->absoluteString()}})));
        return;
    }
    // `tab` refers into the store's list, so the id is copied out before setURL works on that
    // store.
    const Uuid id = tab.id;
    store_.setURL(*destination, BrowserStore::title(*destination), id);
    store_.webCoordinator().load(*destination, id);
    // Reported as soon as load returns; whether the page then arrives is not part of this result.
    completion(
        PageActionResult::executed(tr("Navigated to {url}.", {{"url", destination->absoluteString()}})));
}

} // namespace orvane
