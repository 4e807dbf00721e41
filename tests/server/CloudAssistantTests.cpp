/*
 * Checks sentence quoting and browser-task planning by direct calls, then both again over HTTP
 * against a running service. The planner tests share one pattern: a RunState gets a goal, the
 * first step has no outcome, and each later step hands back the outcome of the action before it,
 * with the page as it then stands. The state carries the run from call to call, so the steps must
 * come in order on the same object or on a copy restored from its JSON. Pages are JSON snapshots
 * built by small helpers, and a constant one is shared by many of the tests. The HTTP test needs a
 * sign-in token first and relies on the service to keep the run between requests.
 */
#include "AgentPlanner.h"
#include "ExtractiveAnswerer.h"

#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"

#include <gtest/gtest.h>

using namespace orvane::cloud;
using namespace orvane::testing;
using nlohmann::json;

namespace {

// One control of a page snapshot. The members of `extra` are merged last, so they can add to the
// defaults or replace them: {"disabled", true} turns the default false into true.
json control(const std::string& ref, const std::string& kind, const std::string& label,
             json extra = json::object()) {
    json value = {{"ref", ref}, {"kind", kind}, {"label", label}, {"disabled", false}};
    value.update(extra);
    return value;
}

// A snapshot with a fixed ID, address and text, so that pages differ only in their controls. A
// test that needs another address changes "url" on its own copy.
json page(json controls) {
    return {{"snapshotID", "0E8B5E4B-6B2A-4C4B-9C55-1B7D8C8D0A01"},
            {"title", "Example"},
            {"url", "https://example.org/"},
            {"text", "Example"},
            {"controls", std::move(controls)}};
}

// Each control serves a case: the field e2 and the button e3 share the label “Search”, so only
// their kind tells them apart; e4 is sensitive, which makes its click need approval; e6 is
// disabled, so a goal that names it is blocked.
const json searchPage = page({control("e1", "link", "Example Domain", {{"url", "https://example.org/"}}),
                              control("e2", "field", "Search"), control("e3", "button", "Search"),
                              control("e4", "button", "Sign in", {{"sensitive", true}}),
                              control("e5", "choice", "Country", {{"options", {"France", "Japan"}}}),
                              control("e6", "button", "Delete", {{"disabled", true}})});

} // namespace

namespace {

// Keeps only the wording of the quotes and drops their source, for the checks that are about which
// sentences are chosen and in what order.
std::vector<std::string> bestSentences(const std::string& question, const std::string& text) {
    std::vector<std::string> sentences;
    for (auto& quote : ExtractiveAnswerer::bestQuotes(question, text, "this page"))
        sentences.push_back(quote.sentence);
    return sentences;
}

// Joins the deltas of reply()'s events into the text a reader would see. Each event must be JSON
// with a string "delta", or the parse or the conversion throws; the closing [DONE] of the HTTP
// stream is not such an event.
std::string answerText(const std::vector<std::string>& events) {
    std::string text;
    for (const auto& event : events)
        text += json::parse(event)["delta"].get<std::string>();
    return text;
}

} // namespace

TEST(ExtractiveAnswerer, AnswersWithTheSentencesThatShareTheMostWordsInThePagesOrder) {
    std::string text =
        "Full page semantic text:\nThe museum opens at nine. Tickets cost twelve euros for adults. "
        "Children enter free! The cafe closes at five.\nParking is behind the museum. The museum "
        "shop closes at six.";
    // The best match and the first two of the ties, read in the page's order.
    auto best = bestSentences("How much do tickets cost for adults at the museum?", text);
    // The ticket sentence shares tickets, cost and adults with the question. Three others share
    // only “museum”, and with room for three quotes the last of them, about the shop, is dropped.
    // Common words must not count: with “at” and “the” in the score, the shop sentence would beat
    // the one about parking.
    EXPECT_EQ(best,
              (std::vector<std::string>{"The museum opens at nine.", "Tickets cost twelve euros for adults.",
                                        "Parking is behind the museum."}));
    // A question made only of common words finds nothing, though the text is full of “the”.
    EXPECT_TRUE(bestSentences("the of and", text).empty());
    // The same sentence in the page's text and in the text read from its picture is quoted once.
    EXPECT_EQ(bestSentences(
                  "When does the museum open?",
                  "Full page semantic text:\nThe museum opens at nine.\n\nVisible page image text from OCR:\n"
                  "The museum opens at nine.\nthe Museum opens at nine"),
              (std::vector<std::string>{"The museum opens at nine."}));
    // ...and so is a line the picture's text broke in two.
    EXPECT_EQ(bestSentences("Will it rain on Saturday?",
                            "Full page semantic text:\nTomorrow: sunny. Rain is expected on Saturday.\n\n"
                            "Visible page image text from OCR:\nRain is\nexpected on Saturday."),
              (std::vector<std::string>{"Rain is expected on Saturday."}));
    // The labels around a context of several pages are not quoted.
    EXPECT_EQ(bestSentences("Compare the museum with this tab",
                            "Current page:\nTitle: City Museum\nURL: https://museum.example/tab\n"
                            "Text excerpt:\nThe museum opens at nine.\n\nMentioned tab:\n"
                            "Title: Recipes"),
              (std::vector<std::string>{"Title: City Museum", "The museum opens at nine."}));

    // The reply comes as a heading event and then the quotes, so the first delta holds the page's
    // title and the blank line after it.
    auto events = ExtractiveAnswerer::reply(
        {{"message", "Where is parking?"}, {"context", {{"title", "City Museum"}, {"text", text}}}});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(json::parse(events[0])["delta"], "From “City Museum”:\n\n");
    EXPECT_EQ(json::parse(events[1])["delta"], "- Parking is behind the museum.");
    // Without a match there is a single event, and without a title in the context the page is
    // called “this page”.
    auto none = ExtractiveAnswerer::reply({{"message", "Quantum flux?"}, {"context", {{"text", text}}}});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NE(json::parse(none[0])["delta"].get<std::string>().find("this page"), std::string::npos);
}

TEST(ExtractiveAnswerer, EachQuoteNamesWhereItCameFrom) {
    // A context as the browser sends it with a mentioned tab, an uploaded file and a picture.
    std::string text = "Current page:\nTitle: City Museum\nURL: https://museum.example/\nText excerpt:\n"
                       "Full page semantic text:\nThe museum opens at nine.\n\n"
                       "Visible page image text from OCR:\nThe museum garden opens at ten.\n\n"
                       "Mentioned tab:\nTitle: Opening Times\nURL: https://times.example/\nText excerpt:\n"
                       "Full page semantic text:\nThe library opens at eight.\n\n"
                       "Uploaded file: notes.txt\nThe zoo opens at seven.\n\n"
                       "Uploaded file: Pasted Image\nUploaded image OCR text:\nThe park opens at six.";
    using Quote = ExtractiveAnswerer::Quote;
    // The last argument names the page itself, for text that stands under no other source's
    // heading.
    auto quotes = ExtractiveAnswerer::bestQuotes("What opens when?", text, "“City Museum”");
    // All five sentences contain “opens” and tie, so the first three in the text are quoted and
    // the two uploads fall outside the limit. Text read from a page's picture is credited to the
    // picture, and a mentioned tab goes by its own title.
    EXPECT_EQ(quotes, (std::vector<Quote>{{"The museum opens at nine.", "“City Museum”"},
                                          {"The museum garden opens at ten.", "the picture of “City Museum”"},
                                          {"The library opens at eight.", "“Opening Times”"}}));
    // An upload is named by what follows “Uploaded file:”. The OCR label under “Pasted Image”
    // doesn't change that name, unlike the one under a page.
    EXPECT_EQ(ExtractiveAnswerer::bestQuotes("zoo park", text, "“City Museum”"),
              (std::vector<Quote>{{"The zoo opens at seven.", "“notes.txt”"},
                                  {"The park opens at six.", "“Pasted Image”"}}));
    // Quotes from one place share its heading; text before any heading is the page's.
    EXPECT_EQ(ExtractiveAnswerer::bestQuotes("museum", "The museum is old. The museum is big.", "this page"),
              (std::vector<Quote>{{"The museum is old.", "this page"}, {"The museum is big.", "this page"}}));

    // Two quotes from two sources, so each gets its own heading, set off by blank lines. The
    // sentences that share only “opens” with the rest are not quoted.
    auto reply =
        answerText(ExtractiveAnswerer::reply({{"message", "When do the library and the zoo open?"},
                                              {"context", {{"title", "City Museum"}, {"text", text}}}}));
    EXPECT_EQ(reply, "From “Opening Times”:\n\n- The library opens at eight.\n\n"
                     "From “notes.txt”:\n\n- The zoo opens at seven.");
    // When nothing matches, the answer still names what was searched: the page and an uploaded
    // file.
    auto nothing = answerText(ExtractiveAnswerer::reply(
        {{"message", "Quantum flux?"}, {"context", {{"title", "City Museum"}, {"text", text}}}}));
    EXPECT_NE(nothing.find("“City Museum”"), std::string::npos) << nothing;
    EXPECT_NE(nothing.find("“notes.txt”"), std::string::npos) << nothing;
}

// Each goal is planned from a fresh state against the same page, so a row tests how one wording is
// read, without any history.
TEST(AgentPlanner, TurnsGoalsIntoActionsOnThePagesReferences) {
    struct Case {
        const char* goal;
        const char* kind;
        const char* target;
        const char* value;
        bool approval;
    };
    // The targets are the page's references, except for a scroll, whose target is its direction.
    // The value is what the page needs, not always what was typed: “japan” in the goal becomes the
    // option's own “Japan”. The first row finds its link by address, since its label doesn't hold
    // the words of the goal. Only the sensitive e4 asks for approval.
    const Case cases[] = {
        {"open example.org", "navigate", "e1", "", false},
        {"Click Sign in.", "click", "e4", "", true},
        {"type Hello World into Search", "fill", "e2", "Hello World", false},
        {"fill in the search field with cats", "fill", "e2", "cats", false},
        {"choose japan from the country menu", "select", "e5", "Japan", false},
        {"scroll down", "scroll", "down", "", false},
        {"scroll up", "scroll", "up", "", false},
        {"search for Lisbon trams", "fill", "e2", "Lisbon trams", false},
    };
    for (const auto& item : cases) {
        // step() changes the state it is given, so each row needs its own.
        AgentPlanner::RunState state;
        state.goal = item.goal;
        auto answer = AgentPlanner::step(state, &searchPage, nullptr);
        // An answer without an action must end the test here: the lines below read members through
        // a const reference, which throws when the value is null.
        ASSERT_EQ(answer["status"], "action") << item.goal << answer.dump();
        const auto& action = answer["action"];
        EXPECT_EQ(action["kind"], item.kind) << item.goal;
        EXPECT_EQ(action["target"], item.target) << item.goal;
        EXPECT_EQ(action["value"], item.value) << item.goal;
        EXPECT_EQ(action["requiresApproval"], item.approval) << item.goal;
        // The action carries the ID of the snapshot it was planned on, because a reference such as
        // e2 has a meaning only within that snapshot.
        EXPECT_EQ(action["snapshotID"], searchPage["snapshotID"]);
        EXPECT_FALSE(action["message"].get<std::string>().empty());
    }
    // The first goal names a control that is there but disabled; the second matches no kind of
    // task the planner knows. Both end with a message and no action, rather than with a guess.
    for (const char* stuck : {"click Delete", "book me a flight to Rome"}) {
        AgentPlanner::RunState state;
        state.goal = stuck;
        auto answer = AgentPlanner::step(state, &searchPage, nullptr);
        EXPECT_EQ(answer["status"], "blocked") << stuck;
        EXPECT_FALSE(answer.contains("action"));
        EXPECT_FALSE(answer["message"].get<std::string>().empty());
    }
}

// Follows whole runs: a search that takes two actions, a fill whose text must stay hidden, and a
// click that is refused and then fails.
TEST(AgentPlanner, FollowsOutcomesToTheEnd) {
    AgentPlanner::RunState search;
    search.goal = "search for Lisbon trams";
    ASSERT_EQ(AgentPlanner::step(search, &searchPage, nullptr)["action"]["kind"], "fill");
    json executed = {{"status", "executed"}, {"result", "Filled."}, {"page", searchPage}};
    // After the fill has succeeded the search still has to be sent, so the next action presses the
    // button e3, not the field of the same label.
    auto press = AgentPlanner::step(search, &searchPage, &executed);
    ASSERT_EQ(press["status"], "action");
    EXPECT_EQ(press["action"]["target"], "e3");
    // The arguments are the same as in the call before. Only what the state remembers tells the
    // planner that the button has been pressed and the run is over.
    auto done = AgentPlanner::step(search, &searchPage, &executed);
    EXPECT_EQ(done["status"], "complete");
    EXPECT_EQ(done["message"], "Searched for “Lisbon trams”.");

    // A password's text is typed but never written into the run's messages.
    const json signInPage = page({control("e7", "field", "Password", {{"sensitive", true}})});
    AgentPlanner::RunState secret;
    secret.goal = "type hunter2 into Password";
    auto fill = AgentPlanner::step(secret, &signInPage, nullptr);
    // The action must hold the real text, since the browser types it from there. Only the message
    // shown to the user is masked.
    EXPECT_EQ(fill["action"]["value"], "hunter2");
    // Eight dots stand for a text of seven characters, so the mask is not one dot per character
    // and doesn't give away the length.
    EXPECT_EQ(fill["action"]["message"], "Typing “••••••••” into “Password”…");
    json typed = {{"status", "executed"}, {"result", "Filled."}, {"page", signInPage}};
    // The closing message is built in a later step than the first one, so the masking has to hold
    // there too.
    auto finished = AgentPlanner::step(secret, &signInPage, &typed);
    EXPECT_EQ(finished["message"], "Typed “••••••••” into “Password”.");

    AgentPlanner::RunState click;
    click.goal = "click Sign in";
    AgentPlanner::step(click, &searchPage, nullptr);
    // A rejected outcome brings no page, so the planner is called with a null page here and must
    // not read it.
    json rejected = {{"status", "rejected"}, {"result", "The user did not approve this action."}};
    EXPECT_EQ(AgentPlanner::step(click, nullptr, &rejected)["status"], "blocked");
    json failed = {{"status", "failed"}, {"result", "The element is gone."}};
    // For a failure the browser's own "result" text becomes the run's message, so the user learns
    // the actual reason.
    auto blocked = AgentPlanner::step(click, &searchPage, &failed);
    EXPECT_EQ(blocked["status"], "blocked");
    EXPECT_EQ(blocked["message"], "The element is gone.");
}

// A page may ask before it is left, and the user may stay: a link opened
// from a page that is still there after the step did not open. A link to
// the page's own address is open once the step is done.
TEST(AgentPlanner, ALinkIsOpenOnlyOnceThePageHasLeft) {
    const json links = page({control("e1", "link", "Example Domain", {{"url", "https://example.org/"}}),
                             control("e2", "link", "Next page", {{"url", "https://example.org/next"}})});
    // Only the address matters here: the planner tells from it whether the browser has left.
    json next = page({});
    next["url"] = "https://example.org/next";
    // `after` is the page handed back once the link was followed: `links` if the browser stayed,
    // `next` if it moved on. The first and the last row hand back the same page and differ only in
    // where their link leads.
    struct Case {
        const char* goal;
        const json* after;
        const char* status;
        const char* message;
    } cases[] = {
        {"open Next page", &links, "blocked", "The page stayed where it was; the link did not open."},
        {"open Next page", &next, "complete", "Opened “Next page”."},
        {"open Example Domain", &links, "complete", "Opened “Example Domain”."},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.goal);
        AgentPlanner::RunState state;
        state.goal = item.goal;
        // The first step must plan the navigation, or the outcome below would answer an action
        // that was never given.
        ASSERT_EQ(AgentPlanner::step(state, &links, nullptr)["action"]["kind"], "navigate");
        // What the run remembers is kept between its steps.
        state = AgentPlanner::RunState::fromJson(state.toJson());
        // The status is “executed” in each row, also where the link didn't open, so the planner
        // can't rely on it and has to compare addresses.
        const json executed = {{"status", "executed"}, {"result", "Navigated."}, {"page", *item.after}};
        auto answer = AgentPlanner::step(state, item.after, &executed);
        EXPECT_EQ(answer["status"], item.status);
        EXPECT_EQ(answer["message"], item.message);
    }
}

// The browser follows no link to another site for the agent: asked to open
// or click one, the planner says so and plans no step the browser refuses.
// A script link is clicked, also when asked to open it.
TEST(AgentPlanner, ALinkToAnotherSiteIsLeftToTheUser) {
    // The page itself is on the host without “www”. The address of “About us” has that prefix in
    // capitals and still counts as the same site, so hosts are compared without regard to case or
    // to “www”. A mail address has no page to lead to, and a script address has no host.
    const json links = page({control("e1", "link", "Partner site", {{"url", "https://partner.example/"}}),
                             control("e2", "link", "About us", {{"url", "https://WWW.example.org/about"}}),
                             control("e3", "link", "Mail us", {{"url", "mailto:us@example.org"}}),
                             control("e4", "link", "Show more", {{"url", "javascript:show('more info')"}})});
    // Each row sets either `kind`, when an action is expected, or `message`, when the run must be
    // blocked. The other one is null.
    struct Case {
        const char* goal;
        const char* kind;
        const char* message;
    } cases[] = {
        {"open Partner site", nullptr,
         "“Partner site” leads to another site, partner.example. Kivo follows links only within this site: "
         "open it yourself to go there."},
        {"click Partner site", nullptr,
         "“Partner site” leads to another site, partner.example. Kivo follows links only within this site: "
         "open it yourself to go there."},
        {"open Mail us", nullptr,
         "“Mail us” does not lead to a page of this site. Kivo follows links only within this site: "
         "open it yourself to go there."},
        {"open About us", "navigate", nullptr},
        {"click About us", "click", nullptr},
        {"click Show more", "click", nullptr},
        // A script link opens nothing of its own: it is clicked.
        {"open Show more", "click", nullptr},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.goal);
        AgentPlanner::RunState state;
        state.goal = item.goal;
        auto answer = AgentPlanner::step(state, &links, nullptr);
        // Rows with an action stop here, as their `message` is null and must not reach the
        // std::string built below.
        if (item.kind) {
            ASSERT_EQ(answer["status"], "action") << answer.dump();
            EXPECT_EQ(answer["action"]["kind"], item.kind);
            continue;
        }
        EXPECT_EQ(answer["status"], "blocked");
        // A refusal must carry no action at all, as the browser would otherwise have a step to
        // carry out.
        EXPECT_FALSE(answer.contains("action"));
        EXPECT_EQ(answer["message"], std::string(item.message));
    }
}

// The snapshot holds what is on screen: a link to open that is not there is
// looked for down the page, then up, until the page ends both ways.
TEST(AgentPlanner, ScrollsToFindALinkToOpenThatIsNotOnScreen) {
    const json below =
        page({control("e9", "link", "Further reading", {{"url", "https://example.org/more"}})});
    // Wraps a page in an outcome. The tests pass the same page to step() beside it, so both
    // describe one moment.
    auto outcome = [](const char* status, const json& shown) {
        return json{{"status", status}, {"result", "Scrolled."}, {"page", shown}};
    };
    // The first goal gives the link's label, the second its address without the scheme. Both must
    // lead to the same scrolling and to the same link, e9.
    for (const char* goal : {"open Further reading", "open example.org/more"}) {
        SCOPED_TRACE(goal);
        AgentPlanner::RunState state;
        state.goal = goal;
        auto scroll = AgentPlanner::step(state, &searchPage, nullptr);
        ASSERT_EQ(scroll["status"], "action") << scroll.dump();
        EXPECT_EQ(scroll["action"]["kind"], "scroll");
        EXPECT_EQ(scroll["action"]["target"], "down");
        // Further down, still nothing; then the link.
        const json scrolled = outcome("executed", searchPage);
        // A scroll that succeeded without showing the link is followed by another one the same
        // way; the direction changes only when a scroll fails.
        EXPECT_EQ(AgentPlanner::step(state, &searchPage, &scrolled)["action"]["target"], "down");
        const json found = outcome("executed", below);
        // With the link on screen the planner goes from looking to acting in the same step, with
        // the reference from the new page.
        auto open = AgentPlanner::step(state, &below, &found);
        ASSERT_EQ(open["status"], "action") << open.dump();
        EXPECT_EQ(open["action"]["kind"], "navigate");
        EXPECT_EQ(open["action"]["target"], "e9");
        // The page reached has no controls, so only its address can show that the link opened.
        json arrived = page({});
        arrived["url"] = "https://example.org/more";
        const json opened = outcome("executed", arrived);
        auto done = AgentPlanner::step(state, &arrived, &opened);
        EXPECT_EQ(done["status"], "complete");
        // The message uses the link's label, also when the goal gave only the address.
        EXPECT_EQ(done["message"], "Opened “Further reading”.");
    }

    AgentPlanner::RunState missing;
    missing.goal = "open the Wikipedia.org page";
    EXPECT_EQ(AgentPlanner::step(missing, &searchPage, nullptr)["action"]["target"], "down");
    // A failed scroll means that the page ends there. The first failure turns the search upward;
    // the second, after scrolling up, ends it. Both outcomes are built alike, so the state must
    // remember which way the run was going.
    const json atEnd = outcome("failed", searchPage);
    EXPECT_EQ(AgentPlanner::step(missing, &searchPage, &atEnd)["action"]["target"], "up");
    const json atTop = outcome("failed", searchPage);
    auto blocked = AgentPlanner::step(missing, &searchPage, &atTop);
    // Both ends have been reached, so the run stops instead of turning down again. The message
    // leaves out “the” and “page” from the goal but keeps the capital of the name.
    EXPECT_EQ(blocked["status"], "blocked");
    // The user's own words, as written.
    EXPECT_EQ(blocked["message"], "There is no link to “Wikipedia.org” on this page.");
}

// A button, field or choice the goal names that is not on screen is looked
// for the same way, and acted on once it is; one on screen that cannot be
// used is not looked for.
TEST(AgentPlanner, ScrollsToFindAControlThatIsNotOnScreen) {
    // None of these labels is on the page the runs start from, so each goal has to scroll before
    // it can act.
    const json below = page({control("e8", "button", "Place order"), control("e9", "field", "Email"),
                             control("e10", "choice", "Size", {{"options", {"Small", "Large"}}})});
    auto outcome = [](const char* status, const json& shown) {
        return json{{"status", status}, {"result", "Done."}, {"page", shown}};
    };
    // Each row is run twice: once with the control found after a scroll, closing with `done`, and
    // once without it, closing with `missing`.
    struct Case {
        const char* goal;
        const char* kind;
        const char* target;
        const char* done;    // the closing message once it is found
        const char* missing; // the closing message when the page has none
    } cases[] = {
        {"click Place order", "click", "e8", "Clicked “Place order”.",
         "There is nothing called “Place order” to click on this page."},
        {"type ada@example.org into Email", "fill", "e9", "Typed “ada@example.org” into “Email”.",
         "There is no field called “Email” on this page."},
        {"choose Large from Size", "select", "e10", "Chose “Large” in “Size”.",
         "There is no choice “Size” with “Large” on this page."},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.goal);
        AgentPlanner::RunState state;
        state.goal = item.goal;
        auto scroll = AgentPlanner::step(state, &searchPage, nullptr);
        ASSERT_EQ(scroll["status"], "action") << scroll.dump();
        EXPECT_EQ(scroll["action"]["kind"], "scroll");
        EXPECT_EQ(scroll["action"]["target"], "down");
        // The state goes through JSON in the middle of the search, so the goal and the fact that
        // it is still looking must both survive being stored.
        state = AgentPlanner::RunState::fromJson(state.toJson());
        const json found = outcome("executed", below);
        // The action is planned only now, from the goal and the new page, since the reference
        // wasn't known when the run began.
        auto act = AgentPlanner::step(state, &below, &found);
        ASSERT_EQ(act["status"], "action") << act.dump();
        EXPECT_EQ(act["action"]["kind"], item.kind);
        EXPECT_EQ(act["action"]["target"], item.target);
        // The page handed back is unchanged, yet the run completes: a click, fill or choice is
        // done once it was executed, while a link has to change the address.
        const json acted = outcome("executed", below);
        auto done = AgentPlanner::step(state, &below, &acted);
        EXPECT_EQ(done["status"], "complete");
        EXPECT_EQ(done["message"], item.done);

        // A second run with its own state, as the first one has already finished.
        AgentPlanner::RunState absent;
        absent.goal = item.goal;
        EXPECT_EQ(AgentPlanner::step(absent, &searchPage, nullptr)["action"]["target"], "down");
        const json atEnd = outcome("failed", searchPage);
        EXPECT_EQ(AgentPlanner::step(absent, &searchPage, &atEnd)["action"]["target"], "up");
        // The same failed outcome is passed twice on purpose: it first stands for the end of the
        // page and now for its top.
        auto blocked = AgentPlanner::step(absent, &searchPage, &atEnd);
        EXPECT_EQ(blocked["status"], "blocked");
        EXPECT_EQ(blocked["message"], item.missing);
    }
    // A choice on screen without the option, or a button that is disabled.
    for (const char* goal : {"choose Italy from Country", "click Delete"}) {
        // Scrolling couldn't help here, because the control the goal names is already in the
        // snapshot. The very first step must therefore block, not scroll.
        AgentPlanner::RunState state;
        state.goal = goal;
        EXPECT_EQ(AgentPlanner::step(state, &searchPage, nullptr)["status"], "blocked") << goal;
    }
}

// Runs the same behaviour through the service: sign-in, a streamed chat answer, a chat message
// that turns into a task, a run in two requests, and the requests that must be refused.
TEST(CloudAssistant, ChatStreamsEventsAndAgentStepsFollowTheRunAcrossRequests) {
    CloudServiceProcess service;
    CloudHttpClient client;
    // An anonymous sign-in is enough to get a token, which comes in a response header and is sent
    // with the requests below.
    std::string token = client.post(service.url("auth/sign-in/anonymous")).header("set-auth-token");

    json question = {{"message", "What do tickets cost?"},
                     {"context",
                      {{"title", "Museum"},
                       {"url", "https://museum.example/"},
                       {"text", "Tickets cost ten euros. The shop sells maps."}}},
                     {"history", json::array()},
                     {"reasoningEffort", "low"}};
    auto chat = client.send("POST", service.url("ai/chat"), token, question.dump(),
                            {{"Accept", "text/event-stream"}});
    ASSERT_EQ(chat.status, 200) << chat.body;
    // Finding the text at position 0 checks only the beginning, so a charset after the media type
    // is allowed.
    EXPECT_EQ(chat.header("content-type").rfind("text/event-stream", 0), 0u);
    auto events = eventPayloads(chat.body);
    // At least the heading, one quote and the end mark. This has to hold before events[1] is read.
    ASSERT_GE(events.size(), 3u) << chat.body;
    // The quote is the second event because the heading with the page's title comes first. The
    // sentence about maps shares no word with the question and is left out.
    EXPECT_EQ(json::parse(events[1])["delta"], "- Tickets cost ten euros.");
    // The end mark is compared as plain text, since it is not valid JSON.
    EXPECT_EQ(events.back(), "[DONE]");

    // A task on the page asks for browser control with the goal as written.
    auto task = client.send("POST", service.url("ai/chat"), token, json{{"message", "Click Sign in"}}.dump());
    // at() throws if the stream held no event, where an index would read past the end.
    auto chunk = json::parse(eventPayloads(task.body).at(0));
    EXPECT_EQ(chunk["type"], "tool-input-available");
    EXPECT_EQ(chunk["toolName"], "requestBrowserControl");
    EXPECT_EQ(chunk["input"]["goal"], "Click Sign in");

    // The client chooses the run's ID and repeats it in each request; it is the only link between
    // them.
    std::string runID = "7D1A4C1E-3F5B-4E8A-9B0C-2D3E4F5A6B7C";
    std::string startRequest =
        json{{"runID", runID}, {"start", {{"goal", "click Sign in"}, {"page", searchPage}}}}.dump();
    auto start = client.post(service.url("ai/agent"), token, startRequest);
    ASSERT_EQ(start.status, 200) << start.body;
    EXPECT_EQ(start.json()["runID"], runID);
    EXPECT_EQ(start.json()["action"]["target"], "e4");
    // The goal is not sent again, only the run's ID and the outcome. The run can complete only if
    // the service kept its state from the first request.
    auto resume =
        client.post(service.url("ai/agent"), token,
                    json{{"runID", runID},
                         {"outcome", {{"status", "executed"}, {"result", "Clicked."}, {"page", searchPage}}}}
                        .dump());
    ASSERT_EQ(resume.status, 200) << resume.body;
    EXPECT_EQ(resume.json()["status"], "complete");

    // Another user cannot step someone else's run; bad requests say why.
    std::string other = client.post(service.url("auth/sign-in/anonymous")).header("set-auth-token");
    auto foreign =
        client.post(service.url("ai/agent"), other,
                    json{{"runID", runID}, {"outcome", {{"status", "executed"}, {"result", ""}}}}.dump());
    EXPECT_EQ(foreign.status, 404);
    EXPECT_TRUE(foreign.json()["error"].is_string());
    // Changes a copy, as the shared page is constant. Leaving out "disabled" on one control is
    // enough to make the whole page invalid.
    json noDisabled = searchPage;
    noDisabled["controls"][0].erase("disabled");
    // In turn: an ID that isn't in the right form, a valid ID with neither a start nor an outcome,
    // and a start whose page lacks a required member. The token is good in all three, so the 400
    // is about the body.
    for (const json& bad : {json{{"runID", "nope"}}, json{{"runID", runID}},
                            json{{"runID", runID}, {"start", {{"goal", "x"}, {"page", noDisabled}}}}})
        EXPECT_EQ(client.post(service.url("ai/agent"), token, bad.dump()).status, 400) << bad.dump();
    // Both bodies were accepted above with a real token. The 401 therefore comes from the token
    // alone: first none at all, then a made-up one of 43 characters.
    EXPECT_EQ(client.post(service.url("ai/chat"), std::nullopt, question.dump()).status, 401);
    EXPECT_EQ(client.post(service.url("ai/agent"), std::string(43, 'Q'), startRequest).status, 401);
}
