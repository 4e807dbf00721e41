// The browser agent's page operations on a recording engine and virtual
// time: how a tab's page is described for the planner and how one validated
// action is carried out or refused.
#include "models/BrowserAgentPage.h"
#include "models/BrowserAgentSnapshot.h"
#include "models/PageActionProposal.h"
#include "models/PageActionResult.h"
#include "platform/UnicodeText.h"
#include "stores/BrowserAgentPageOperations.h"
#include "stores/PageStateModel.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;

namespace {

// pageURL names the page the action was planned on; the tests pass the tab's real address to have
// the action accepted and another one to have it refused. A scroll carries neither a control
// reference nor a control kind.
PageActionProposal proposal(PageActionKind kind, std::string target, std::optional<std::string> pageURL) {
    const bool scroll = kind == PageActionKind::scroll;
    return PageActionProposal(kind, std::move(target), std::nullopt,
                              scroll ? std::nullopt : std::optional<std::string>("ref-1"), Uuid::random(),
                              std::move(pageURL),
                              scroll ? std::nullopt : std::optional(BrowserAgentControl::Kind::button));
}

class BrowserAgentPageOperationsTest : public EnvironmentTest {
protected:
    // The page once the completion has run, after at most `seconds` of virtual time.
    std::optional<std::optional<BrowserAgentPage>> pageOf(StoreHarness& h, const std::optional<Uuid>& id,
                                                          double seconds = 0) {
        // The outer optional tells whether the completion ran, the inner one whether it brought a
        // page. Callers check both, since "not answered yet" and "answered with no page" are
        // different results.
        std::optional<std::optional<BrowserAgentPage>> result;
        // The completion writes to a local variable, so it has to run before this method returns.
        // With the default of 0 seconds the loop below does not turn at all and the answer must
        // come during the call itself. The test that waits for an address calls the operation
        // directly and keeps its results in its own scope.
        h.window->browserAgentPages().browserAgentPage(
            id, [&](std::optional<BrowserAgentPage> page) { result = std::move(page); });
        for (double waited = 0; !result && waited < seconds; waited += 0.05)
            h.scheduler->advance(Seconds(0.05));
        return result;
    }

    PageActionResult perform(StoreHarness& h, const PageActionProposal& action,
                             const std::optional<Uuid>& id) {
        std::optional<PageActionResult> result;
        h.window->browserAgentPages().performAIPageAction(
            action, id, [&](PageActionResult outcome) { result = std::move(outcome); });
        // A missing answer is reported here and then replaced by a failed result, so the caller's
        // checks can go on without reading an empty optional.
        EXPECT_TRUE(result) << "answered at once";
        return result.value_or(PageActionResult::failed("no answer"));
    }
};

TEST_F(BrowserAgentPageOperationsTest, DescribesTheTabWithItsSnapshotAndTextCutTo16000Characters) {
    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "  Harbour  ", {.url = "https://harbour.example/a?b=1"});
    w.tab("S", "quiet", {.url = "https://quiet.example/"});
    w.activate("S", "  Harbour  ");
    StoreHarness h(w.state);
    const Uuid harbour = h.idOf("  Harbour  "), quiet = h.idOf("quiet");
    // Flags are two code points each: the cut counts what the user sees.
    std::string text;
    // 20000 flags make 40000 code points and 160000 bytes. The expected cut keeps 16000 whole
    // flags, which is 128000 bytes, so a limit counted in bytes or code points would give a
    // shorter text.
    for (int i = 0; i < 20000; ++i)
        text += "\U0001F1E9\U0001F1EA";
    h.engine->readableTexts[harbour] = text;
    const BrowserAgentControl button{
        "ab12-1", BrowserAgentControl::Kind::button, "Book", std::nullopt, false, false, true, {}};
    const BrowserAgentSnapshot snapshot{Uuid::random(), {button}};
    h.engine->agentSnapshots[harbour] = snapshot;
    h.engine->agentSnapshots[quiet] = BrowserAgentSnapshot{Uuid::random(), {}};
    // Drops whatever the setup recorded, so that the list of names further down holds just the
    // calls made for this one page.
    h.engine->clearCalls();

    auto page = pageOf(h, harbour);
    ASSERT_TRUE(page && *page);
    EXPECT_EQ((*page)->snapshotID, snapshot.id);
    EXPECT_EQ((*page)->title, "Harbour");
    EXPECT_EQ((*page)->url, "https://harbour.example/a?b=1");
    EXPECT_EQ(UnicodeText::characterCount((*page)->text), 16000u);
    EXPECT_TRUE(text.starts_with((*page)->text));
    EXPECT_EQ((*page)->controls, snapshot.controls);
    std::vector<std::string> names;
    for (const auto& call : h.engine->calls)
        names.push_back(call.name);
    // The order counts as well: the text is read first and the snapshot is taken after it, once
    // each.
    EXPECT_EQ(names, (std::vector<std::string>{"readablePageText", "browserAgentSnapshot"}));

    // No readable text is the empty text, not a missing page; no snapshot is no page.
    page = pageOf(h, quiet);
    ASSERT_TRUE(page && *page);
    EXPECT_EQ((*page)->text, "");
    // An empty snapshot, as set up for this tab above, still gives a page. With the entry gone the
    // completion runs all the same, but brings none.
    h.engine->agentSnapshots.erase(quiet);
    page = pageOf(h, quiet);
    ASSERT_TRUE(page);
    EXPECT_FALSE(*page);
}

TEST_F(BrowserAgentPageOperationsTest, WaitsBoundedForATabToGetItsAddress) {
    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "late");
    w.tab("S", "never");
    w.activate("S", "late");
    // Addresses are removed before the harness takes the state, so both tabs start out without one
    // and the operation has to wait.
    for (auto& tab : w.state.tabs)
        tab.url = std::nullopt;
    StoreHarness h(w.state);
    const Uuid late = h.idOf("late"), never = h.idOf("never");
    h.engine->agentSnapshots[late] = BrowserAgentSnapshot{Uuid::random(), {}};

    // No id: none at once, without a pause.
    auto page = pageOf(h, std::nullopt);
    ASSERT_TRUE(page);
    EXPECT_FALSE(*page);

    std::optional<std::optional<BrowserAgentPage>> lateResult;
    h.window->browserAgentPages().browserAgentPage(
        late, [&](std::optional<BrowserAgentPage> found) { lateResult = std::move(found); });
    // With pauses of 0.1 s the last look so far was at 0.3 s and the next is due at 0.4 s. The
    // address is set in between, at 0.35 s, and the following 0.1 s carries the clock past that
    // next look.
    h.scheduler->advance(Seconds(0.35));
    EXPECT_FALSE(lateResult);
    h.store->setURL(*Url::parse("https://late.example/"), "late", late);
    h.scheduler->advance(Seconds(0.1));
    ASSERT_TRUE(lateResult && *lateResult);
    EXPECT_EQ((*lateResult)->url, "https://late.example/");

    // 20 pauses of 0.1 s, then none.
    std::optional<std::optional<BrowserAgentPage>> neverResult;
    h.window->browserAgentPages().browserAgentPage(
        never, [&](std::optional<BrowserAgentPage> found) { neverResult = std::move(found); });
    // Twenty pauses end at 2.0 s. At 1.95 s the operation must still be waiting, and at 2.05 s it
    // must have given up, so both sides of the limit are checked.
    h.scheduler->advance(Seconds(1.95));
    EXPECT_FALSE(neverResult);
    h.scheduler->advance(Seconds(0.1));
    ASSERT_TRUE(neverResult);
    EXPECT_FALSE(*neverResult);
}

TEST_F(BrowserAgentPageOperationsTest, ActionsAreRefusedOffTheirPageAndNavigationLoadsTheDestination) {
    WorkspaceBuilder w;
    w.space("S");
    w.tab("S", "page", {.url = "https://page.example/start"});
    w.activate("S", "page");
    StoreHarness h(w.state);
    const Uuid id = h.idOf("page");
    const std::string here = "https://page.example/start";
    // The recording engine hands this result back for an action that reaches it, so the message in
    // the click case shows that the engine's own answer is passed on.
    h.engine->agentActionResult = PageActionResult::executed("Clicked \"Book\".");

    struct Case {
        const char* name;
        PageActionProposal action;
        std::optional<Uuid> tab;
        bool failed;
        std::string message;
    };
    // The rows also fix the order of the checks. The closed tab comes with a wrong page address
    // and is still reported as no longer open, so the tab is looked up first. The navigation
    // planned on "x" has a good destination and is still refused for the changed page, so the page
    // is compared before the destination is read.
    const Case cases[] = {
        {"no tab id", proposal(PageActionKind::click, "Book", here), std::nullopt, true,
         "That page is no longer open."},
        {"a closed tab", proposal(PageActionKind::click, "Book", "elsewhere"), Uuid::random(), true,
         "That page is no longer open."},
        {"a page that changed", proposal(PageActionKind::click, "Book", "https://page.example/other"), id,
         true, "Orvane stopped because the page changed after it was inspected."},
        {"navigation off its page", proposal(PageActionKind::navigate, "https://page.example/b", "x"), id,
         true, "Orvane stopped because the page changed after it was inspected."},
        {"a phrase", proposal(PageActionKind::navigate, "the cheapest flight", here), id, true,
         "I could not understand that destination."},
        {"an address the engine refuses", proposal(PageActionKind::navigate, "about:config", here), id, true,
         "Orvane cannot open about:config."},
        {"a click", proposal(PageActionKind::click, "Book", here), id, false, "Clicked \"Book\"."},
    };
    for (const auto& c : cases) {
        const auto result = perform(h, c.action, c.tab);
        EXPECT_EQ(result.isFailure(), c.failed) << c.name;
        EXPECT_EQ(result.message(), c.message) << c.name;
    }
    // Only the click reached the page.
    ASSERT_EQ(h.engine->agentActions.size(), 1u);
    EXPECT_EQ(h.engine->agentActions[0].target, "Book");
    // The refused navigations must leave no trace in the engine: about:config is turned down
    // before a load is asked for.
    EXPECT_TRUE(h.engine->callsNamed("load").empty());

    // perform does not advance the virtual clock, so the load, the new address, the loading mark
    // and the title must all be in place when the call returns. The title changes from "page" to
    // the host of the destination, as the old one belonged to the page being left.
    const auto navigated =
        perform(h, proposal(PageActionKind::navigate, "https://page.example/b?c=1", here), id);
    EXPECT_FALSE(navigated.isFailure());
    EXPECT_EQ(navigated.message(), "Navigated to https://page.example/b?c=1.");
    const auto loads = h.engine->callsNamed("load");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].url, "https://page.example/b?c=1");
    EXPECT_EQ(h.store->tabs()[0].url->absoluteString(), "https://page.example/b?c=1");
    EXPECT_EQ(h.store->tabs()[0].title, "page.example");
    EXPECT_TRUE(h.window->pageState().isLoading(h.store->tabs()[0].id));
}

} // namespace
