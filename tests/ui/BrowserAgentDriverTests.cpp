// The browser agent's page scripts on a real WebKit view against pages served
// on 127.0.0.1, through the coordinator: what a snapshot lists, the actions it
// grounds, and what neither a stale reference nor the page itself can do.
#include "platform/Preferences.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/FakeEngineStore.h"
#include "uisupport/PageScriptValue.h"
#include "web/BrowserAgentDriver.h"
#include "web/WebViewCoordinator.h"
#include "web/WebViewHostContainer.h"

#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvane;
using namespace orvane::testing;

namespace {

// A page with every kind of control, some hidden, some secret, a frame, and a
// script of its own that tries to get between the agent and the page.
std::string fixturePage(const std::string& otherSite) {
    // The markup is split once so that otherSite can become the partner link's href. Document
    // order matters, because the first test compares the snapshot with its table by position. The
    // page's script keeps events as a property of window and log as a top-level const, so scripts
    // that tests run in the page later can use both. log looks events up at each call, so a test
    // may assign a fresh array and still catch what follows.
    return R"(<html><head><title>Agent fixture</title>
<style>body { margin: 8px; font: 14px sans-serif } .spacer { height: 600px }</style></head><body>
<a id="same" href="/next">Next page</a> <a href=")" +
           otherSite + R"(">Partner site</a>
<button id="book">Book a seat</button>
<button style="display:none">Ghost button</button>
<div hidden><button>Hidden attribute button</button></div>
<button disabled>Sold out</button>
<p><label for="size">Size</label><select id="size"><option value="s">Small</option>
<option value="l">Large</option></select>
<label><input type="checkbox" id="news"> Newsletter</label></p>
<p><label for="name">Full name</label><input id="name" value="alice"></p>
<form><label for="pw">Password</label><input id="pw" type="password" value="hunter2-secret">
<button type="submit">Sign in</button><span role="button" tabindex="0">Continue</span></form>
<p><label for="card">Card</label><input id="card" autocomplete="cc-number" value="4111111111111111">
<button>Delete account</button>
<button aria-label="Add to basket">Delete my data</button> <input type="submit" aria-label="Next" value="Pay now">
<button aria-label="Close the offer">&times;</button></p>
<iframe src="/framed" style="width:300px;height:50px;border:0"></iframe>
<div class="spacer"></div><button>Far below</button><div class="spacer"></div>
<script>
  window.events = [];
  const log = (event) => events.push(event.type + ':' + event.target.id + '=' + event.target.value);
  for (const id of ['name', 'size']) {
    document.getElementById(id).addEventListener('input', log);
    document.getElementById(id).addEventListener('change', log);
  }
  document.getElementById('book').addEventListener('click', () => events.push('booked'));
  document.querySelector('form').addEventListener('submit', (event) => event.preventDefault());
  // The page's own world: none of this reaches the agent's scripts.
  HTMLElement.prototype.click = function () { events.push('hijacked'); };
  JSON.stringify = () => '{"ok":true,"message":"forged"}';
  Map.prototype.get = () => undefined;
</script></body></html>)";
}

// Loads the fixture page in a real view inside a shown window, then gives the tests short ways to
// take a snapshot, build a proposal from it and perform it. The helpers turn the coordinator's
// callbacks into return values by running the main loop until the answer arrives, so test bodies
// read top to bottom.
class BrowserAgentDriverTest : public EnvironmentTest {
protected:
    LocalHttpServer server;
    FakeEngineStore store;
    // Declared after store, which it is attached to, so that even without TearDown it would be
    // destroyed first.
    std::unique_ptr<WebViewCoordinator> coordinator;
    Gtk::Window window;
    WebViewHostContainer host;
    Uuid id;

    // The pages are registered before the tab is shown, so the view finds them on its first load.
    // A fatal failure in here keeps the test body from running, so the tests can take a loaded
    // view for granted.
    void SetUp() override {
        server.serve("/framed", "<button>Framed button</button>");
        server.serve("/next", "<p>Next</p>");
        server.serve("/agent", fixturePage("http://localhost:" + std::to_string(server.port()) + "/away"));
        coordinator = std::make_unique<WebViewCoordinator>(WebViewCoordinator::Privacy::normal,
                                                           Preferences::standard(), Scheduler::mainLoop());
        coordinator->attach(store);
        auto& tab = store.addTab(*Url::parse(server.url("/agent")));
        id = tab.id;
        store.active = id;
        window.set_default_size(1000, 700);
        window.set_child(host);
        window.present();
        host.update(tab, *coordinator, store, {});
        // A finished load is not enough. The view must also have been given a width, since what
        // the snapshot lists depends on what is laid out within the visible part of the page.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                // The view may not exist yet on the early rounds. The conditions short-circuit, so
                // neither the width nor the page is asked about before there is a view that has
                // stopped loading.
                auto* view = coordinator->existingWebView(id);
                return view && !webkit_web_view_is_loading(view) &&
                       gtk_widget_get_width(GTK_WIDGET(view)) > 0 &&
                       pageValue(view, "String(document.readyState)") == "complete";
            },
            20));
    }
    // The coordinator goes while the store, window and host are still alive; those are members and
    // are destroyed only after this returns.
    void TearDown() override {
        window.hide();
        coordinator.reset();
    }

    WebKitWebView* view() { return coordinator->existingWebView(id); }

    BrowserAgentSnapshot snapshot() {
        // The outer optional says whether the callback has run, the inner one whether it brought a
        // snapshot. An empty answer still fills the outer one, so the wait ends at once instead of
        // running to its limit.
        std::optional<std::optional<BrowserAgentSnapshot>> result;
        coordinator->browserAgentSnapshot(id,
                                          [&](std::optional<BrowserAgentSnapshot> taken) { result = taken; });
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 15));
        // EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal
        // form. After a failure the caller gets a default snapshot and carries on, so look at the
        // first reported failure, not the later ones.
        EXPECT_TRUE(result && *result);
        return result && *result ? **result : BrowserAgentSnapshot{};
    }

    // Sends the proposal through the coordinator, not straight to the driver. If no answer comes,
    // the test gets a failed result reading "no answer", which matches none of the messages
    // expected here.
    PageActionResult perform(const PageActionProposal& proposal) {
        std::optional<PageActionResult> result;
        coordinator->performAIPageAction(proposal, id, [&](PageActionResult done) { result = done; });
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 15));
        return result.value_or(PageActionResult::failed("no answer"));
    }

    // Returns the first control with exactly this label, or null. The pointer leads into the
    // snapshot's own list, so the snapshot must outlive it; two controls with one label cannot be
    // told apart this way.
    static const BrowserAgentControl* control(const BrowserAgentSnapshot& snapshot,
                                              const std::string& label) {
        auto found = std::find_if(snapshot.controls.begin(), snapshot.controls.end(),
                                  [&](const BrowserAgentControl& c) { return c.label == label; });
        return found == snapshot.controls.end() ? nullptr : &*found;
    }

    // What validation would make of an action on the control.
    PageActionProposal on(const BrowserAgentSnapshot& snapshot, const std::string& label, PageActionKind kind,
                          std::optional<std::string> value = std::nullopt) {
        // The target is the label for every kind but navigate, where it is the link's address.
        // Reference, snapshot id and control kind are copied from the snapshot, while the page
        // address is always that of /agent, even when the view has moved on. Tests that need a
        // mismatch alter one of these fields afterwards.
        const BrowserAgentControl* target = control(snapshot, label);
        EXPECT_TRUE(target) << label;
        return PageActionProposal(kind, kind == PageActionKind::navigate ? target->url.value_or("") : label,
                                  std::move(value), target ? target->ref : "", snapshot.id,
                                  server.url("/agent"), target ? std::optional(target->kind) : std::nullopt);
    }
    PageActionProposal scroll(const BrowserAgentSnapshot& snapshot, const std::string& direction) {
        // Scrolling concerns no control, so reference and kind stay empty. The snapshot id and
        // page address are still set, which is why a scroll can be out of date like any other
        // step.
        return PageActionProposal(PageActionKind::scroll, direction, std::nullopt, std::nullopt, snapshot.id,
                                  server.url("/agent"), std::nullopt);
    }
    // An empty string means that the page heard nothing. A script that yields no value gives "?"
    // instead, so a failed read cannot pass for silence.
    std::string events() { return pageValue(view(), "events.join(' ')").value_or("?"); }
};

// Covers the content of a snapshot, then where its references are kept, and last what the driver
// reports when its scripts cannot be found.
TEST_F(BrowserAgentDriverTest, SnapshotListsTheVisibleControlsOfTheMainFrameAndNeverASecret) {
    using Kind = BrowserAgentControl::Kind;
    const auto taken = snapshot();
    struct Expected {
        const char* label;
        Kind kind;
        bool disabled;
        bool sensitive;
    };
    // In document order, and complete: the undisplayed and hidden buttons, the one in the frame
    // and "Far below", which lies under a 600px spacer, must all be missing. "Continue" says
    // nothing delicate itself but shares a form with the password field, and is expected to be
    // sensitive like "Sign in". "Close the offer" shows only a cross, so there the aria-label is
    // the name.
    const Expected expected[] = {
        {"Next page", Kind::link, false, false},
        {"Partner site", Kind::link, false, false},
        {"Book a seat", Kind::button, false, false},
        {"Sold out", Kind::button, true, false},
        {"Size", Kind::choice, false, false},
        {"Newsletter", Kind::choice, false, false},
        {"Full name", Kind::field, false, false},
        {"Password", Kind::field, false, true},
        {"Sign in", Kind::button, false, true},
        {"Continue", Kind::button, false, true},
        {"Card", Kind::field, false, true},
        {"Delete account", Kind::button, false, true},
        // A name for assistive tools does not hide what the control shows it does.
        {"Delete my data", Kind::button, false, true},
        {"Pay now", Kind::button, false, true},
        {"Close the offer", Kind::button, false, false},
    };
    std::vector<std::string> labels;
    for (const auto& c : taken.controls)
        labels.push_back(c.label);
    // Fatal, because the loop below indexes both lists by the same position. The labels are
    // printed on failure to show which control is extra or missing.
    ASSERT_EQ(labels.size(), std::size(expected)) << nlohmann::json(labels).dump();
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& c = taken.controls[i];
        EXPECT_EQ(c.label, expected[i].label);
        EXPECT_EQ(c.kind, expected[i].kind) << c.label;
        EXPECT_EQ(c.disabled, expected[i].disabled) << c.label;
        EXPECT_EQ(c.sensitive, expected[i].sensitive) << c.label;
    }
    // The page writes the href as "/next"; the snapshot gives the full address.
    EXPECT_EQ(control(taken, "Next page")->url, server.url("/next"));
    // Options are listed by the text the user sees, not by their values "s" and "l".
    EXPECT_EQ(control(taken, "Size")->options, (std::vector<std::string>{"Small", "Large"}));
    EXPECT_EQ(control(taken, "Book a seat")->url, std::nullopt);

    // The search runs over the serialized form of every control, so a value that leaked into any
    // field would be found. "alice" sits in an ordinary text field: values are left out there too,
    // not only where the control is sensitive.
    nlohmann::json all = nlohmann::json::array();
    for (const auto& c : taken.controls)
        all.push_back(c.toJson());
    const std::string text = all.dump();
    for (const char* secret : {"hunter2-secret", "4111111111111111", "alice"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;

    // The refs live in the agent's own world: the page finds them neither in
    // its globals nor in its document, and a second snapshot issues new ones.
    const std::string ref = taken.controls[0].ref;
    // getOwnPropertyNames also returns properties that are not enumerable, so hiding a global that
    // way would not pass this check.
    EXPECT_EQ(pageValue(view(), "Object.getOwnPropertyNames(window).filter((n) => /orvane/i.test(n)).join()"),
              "");
    EXPECT_EQ(pageValue(view(), "String(document.documentElement.outerHTML.includes('" + ref + "'))"),
              "false");
    // The same global read by name in the agent's world does exist and carries the id of the
    // snapshot just taken. This shows that the page fails to see something that is really there.
    EXPECT_EQ(
        pageValue(view(), "__orvaneAgentSnapshot.id", 15, WebViewCoordinator::browserAgentContentWorldName()),
        BrowserAgentDriver::snapshotIDArgument(taken.id));
    // Equality with the argument says nothing of its letter case, so this pins that the id holds
    // no capital hex digits.
    EXPECT_EQ(BrowserAgentDriver::snapshotIDArgument(taken.id).find_first_of("ABCDEF"), std::string::npos);
    EXPECT_EQ(control(snapshot(), "Next page")->ref == ref, false);

    // Without the scripts among the resources nothing runs in the page.
    BrowserAgentDriver bare("/app/orvane/Nowhere", WebViewCoordinator::browserAgentContentWorldName());
    std::optional<BrowserAgentDriver::DriverError> snapshotError, actionError;
    bare.snapshot(view(), Uuid::random(), [&](auto result) { snapshotError = result.error(); });
    bare.performAction(on(taken, "Book a seat", PageActionKind::click), view(),
                       [&](auto result) { actionError = result.error(); });
    // The main loop is not run between the two calls and this line, so a missing script has to be
    // reported before the call returns. The detail names the script that was wanted.
    ASSERT_TRUE(snapshotError && actionError);
    EXPECT_EQ(snapshotError->kind, BrowserAgentDriver::DriverError::Kind::missingScript);
    EXPECT_EQ(snapshotError->detail, "snapshot");
    EXPECT_EQ(actionError->detail, "performReferencedAction");
}

// All the steps up to the scroll use the first snapshot: performing an action does not retire it,
// taking another one does. The second half relies on that to build its refusals.
TEST_F(BrowserAgentDriverTest, PerformsWhatTheLatestSnapshotGroundsAndRefusesTheRest) {
    const auto first = snapshot();
    const auto click = perform(on(first, "Book a seat", PageActionKind::click));
    EXPECT_FALSE(click.isFailure()) << click.message();
    EXPECT_EQ(click.message(), "Clicked \"Book a seat\".");
    // The spaces and the small letter are deliberate: " large " still finds the option that reads
    // "Large".
    const auto select = perform(on(first, "Size", PageActionKind::select, " large "));
    EXPECT_EQ(select.message(), "Selected \"Large\" in \"Size\".");
    const auto fill = perform(on(first, "Full name", PageActionKind::fill, "Bob"));
    EXPECT_EQ(fill.message(), "Entered text in \"Full name\".");
    // A checkbox is ticked with the select kind and an empty value, as it has no options to name.
    const auto tick = perform(on(first, "Newsletter", PageActionKind::select, ""));
    EXPECT_FALSE(tick.isFailure()) << tick.message();
    // Each change is heard as input followed by change, as when a user makes it. The select logs
    // its option's value, "l", not the text. "hijacked" is absent although the page replaced
    // HTMLElement.prototype.click, and the messages above are not the page's "forged" one although
    // it replaced JSON.stringify.
    EXPECT_EQ(events(), "booked input:size=l change:size=l input:name=Bob change:name=Bob");
    // The page has no listener on this box, so the tick is read from its state rather than from
    // the events.
    EXPECT_EQ(pageValue(view(), "String(document.getElementById('news').checked)"), "true");

    EXPECT_EQ(perform(scroll(first, "down")).message(), "Scrolled down.");
    EXPECT_NE(pageValue(view(), "String(window.scrollY)"), "0");
    const auto second = snapshot();
    // This button was not in the list before the scroll, so a snapshot covers what is in view at
    // that moment.
    EXPECT_TRUE(control(second, "Far below"));

    // Refused, and nothing happens in the page.
    auto staleRef = on(first, "Book a seat", PageActionKind::click);
    // An old reference under the current snapshot id gets past the check on the id, so the refusal
    // has to come from looking up the reference itself.
    staleRef.browserAgentSnapshotID = second.id;
    auto wrongLabel = on(second, "Far below", PageActionKind::click);
    // Only the case of one letter differs. Labels must match exactly, unlike the option texts of a
    // select.
    wrongLabel.target = "Far Below";
    auto wrongKind = on(second, "Far below", PageActionKind::click);
    wrongKind.browserAgentControlKind = BrowserAgentControl::Kind::link;
    auto ungrounded = on(second, "Far below", PageActionKind::click);
    ungrounded.browserAgentReference.reset();
    // Each entry breaks one thing and expects the message for it, so a refusal for the wrong
    // reason fails the test as well. The scroll shows that the check on the snapshot id does not
    // depend on a control.
    const std::pair<PageActionProposal, std::string> refused[] = {
        {on(first, "Book a seat", PageActionKind::click),
         "That action refers to an earlier page inspection."},
        {staleRef, "That control was not part of the latest page inspection."},
        {wrongLabel, "That control no longer reads as it did."},
        {wrongKind, "That control is not a link."},
        {ungrounded, "Orvane stopped because this action was not grounded in the latest page inspection."},
        {scroll(first, "down"), "That action refers to an earlier page inspection."},
    };
    for (const auto& [proposal, message] : refused) {
        const auto result = perform(proposal);
        EXPECT_TRUE(result.isFailure()) << message;
        EXPECT_EQ(result.message(), message);
    }
    // The same text as before the refusals. Had either of the stale clicks gone through, there
    // would be a second "booked".
    EXPECT_EQ(events(), "booked input:size=l change:size=l input:name=Bob change:name=Bob");
}

// The page changes a control after it was inspected, some only once the
// agent's step has begun (on its focus): a control that now reads otherwise,
// or now needs the user's confirmation it was not given, is not used.
TEST_F(BrowserAgentDriverTest, AControlThePageChangesUnderTheStepIsNotUsed) {
    struct Case {
        const char* change; // run in the page after the snapshot
        const char* label;
        PageActionKind kind;
        const char* message;
    };
    const char* changed = "That control changed since it was inspected.";
    // The first two make the button part of the password form, once by moving it and once through
    // its form attribute, while its label stays "Book a seat". The third changes the label, which
    // has a message of its own. The last keeps the label "Full name" but turns the field into a
    // password field before the text goes in.
    const Case cases[] = {
        {"form.append(book)", "Book a seat", PageActionKind::click, changed},
        {"book.onfocus = () => book.setAttribute('form', 'login')", "Book a seat", PageActionKind::click,
         changed},
        {"book.onfocus = () => { book.textContent = 'Delete account'; }", "Book a seat",
         PageActionKind::click, "That control no longer reads as it did."},
        {"field.onfocus = () => { field.type = 'password'; }", "Full name", PageActionKind::fill, changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Each case needs the untouched page, since the previous one left a moved button or a
        // focus handler behind. The reload also starts with an empty events list.
        webkit_web_view_reload(view());
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return !webkit_web_view_is_loading(view()) &&
                       pageValue(view(), "String(document.readyState)") == "complete";
            },
            15));
        // Taken before the change is made, so that the proposal carries the control as it was.
        const auto taken = snapshot();
        // Gives the case's line the names form, book and field, and the form the id "login" that
        // the second case refers to. The closing 'changed' is the script's value: if the change
        // threw, the comparison would fail here instead of the case passing for nothing.
        ASSERT_EQ(
            pageValue(view(),
                      "const form = document.querySelector('form'); form.id = 'login'; const book = "
                      "document.getElementById('book'); const field = document.getElementById('name'); " +
                          std::string(c.change) + "; 'changed'"),
            "changed");
        const auto result = perform(on(taken, c.label, c.kind, "Bob"));
        EXPECT_TRUE(result.isFailure());
        EXPECT_EQ(result.message(), c.message);
        // Neither the booking click nor any input was heard, so the refusal came before the
        // control was used and not after.
        EXPECT_EQ(events(), "");
        EXPECT_EQ(pageValue(view(), "document.getElementById('name').value"), "alice");
    }
}

// Three ways a link or page can move on: the link's address changes, the view leaves for another
// address, and the address agrees while the document is a different one. Each is refused with its
// own message.
TEST_F(BrowserAgentDriverTest, ALinkLeadsOnlyWhereTheSnapshotSawItAndALeftPageRefusesTheRest) {
    const auto taken = snapshot();
    // The page points the link elsewhere after the inspection.
    pageValue(view(), "document.getElementById('same').href = '/away'; 'moved'");
    const auto moved = perform(on(taken, "Next page", PageActionKind::click));
    EXPECT_TRUE(moved.isFailure());
    EXPECT_EQ(moved.message(), "That link now leads somewhere else.");
    pageValue(view(), "document.getElementById('same').href = '/next'; 'back'");

    // The link points to "/next" again, so the snapshot taken before both edits is good once more.
    // Here the proposal's target is the address, yet the message still names the link by its
    // label.
    const auto followed = perform(on(taken, "Next page", PageActionKind::navigate));
    EXPECT_EQ(followed.message(), "Opened \"Next page\".");
    // Waits for the new address as well as the end of loading, because right after the step the
    // view may still be showing the old page.
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            const char* uri = webkit_web_view_get_uri(view());
            return uri && std::string(uri) == server.url("/next") && !webkit_web_view_is_loading(view());
        },
        15));
    // Planned on the page that was left.
    EXPECT_EQ(perform(on(taken, "Book a seat", PageActionKind::click)).message(),
              "Orvane stopped because the page changed after it was inspected.");
    // The same address again is a new document, which knows no earlier snapshot.
    auto here = on(taken, "Book a seat", PageActionKind::click);
    // With the address made to agree, the check that refused the step above no longer applies, and
    // the refusal falls to the document itself.
    here.browserAgentPageURL = server.url("/next");
    EXPECT_EQ(perform(here).message(), "The page changed since it was inspected.");
}

// A script's text skips what typing meets: the fields a user could not type
// it into are left as they were, and the step is told as not done.
TEST_F(BrowserAgentDriverTest, TextAFieldCannotHoldIsRefusedRatherThanToldAsTyped) {
    // The fields go in at the top of the body, where the snapshot will find them in view. They
    // report through the page's own log function, for input events only.
    ASSERT_EQ(pageValue(view(), R"(document.body.insertAdjacentHTML('afterbegin',
      '<p><label for="qty">Quantity</label><input id="qty" type="number" value="2">' +
      '<label for="day">Day</label><input id="day" type="date">' +
      '<label for="code">Postcode</label><input id="code" maxlength="5" value="N1">' +
      '<label for="note">Note</label><textarea id="note" maxlength="4"></textarea></p>');
      for (const id of ['qty', 'day', 'code', 'note']) document.getElementById(id).addEventListener('input', log);
      'added')"),
              "added");
    struct Case {
        const char* label;
        const char* value;
        const char* message;
        const char* events; // what the page heard
        const char* field;  // the field's value afterwards
        const char* id;
    };
    // The refused cases come first, because they expect the values the fields started with and the
    // later ones fill the same fields. "SW1A 1AA" has 8 characters against a limit of 5 and
    // "hello" has 5 against 4, and neither is cut to fit; "E1 6A" has exactly 5 and is taken.
    const Case cases[] = {
        {"Quantity", "three", "\"Quantity\" takes a number, which that text is not.", "", "2", "qty"},
        {"Day", "next Friday", "\"Day\" takes a date, which that text is not.", "", "", "day"},
        {"Postcode", "SW1A 1AA", "\"Postcode\" takes at most 5 characters.", "", "N1", "code"},
        {"Note", "hello", "\"Note\" takes at most 4 characters.", "", "", "note"},
        {"Quantity", "3", "Entered text in \"Quantity\".", "input:qty=3", "3", "qty"},
        {"Day", "2027-01-08", "Entered text in \"Day\".", "input:day=2027-01-08", "2027-01-08", "day"},
        {"Postcode", "E1 6A", "Entered text in \"Postcode\".", "input:code=E1 6A", "E1 6A", "code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.value);
        // Empties the list so that each case sees only its own events.
        pageValue(view(), "events = []; 'cleared'");
        const auto result = perform(on(snapshot(), c.label, PageActionKind::fill, c.value));
        // An empty events column also marks the case as one that must fail, so a new refused case
        // must leave it empty.
        EXPECT_EQ(result.isFailure(), std::string(c.events).empty());
        EXPECT_EQ(result.message(), c.message);
        EXPECT_EQ(pageValue(view(), "events.filter((e) => e.startsWith('input')).join(' ')"), c.events);
        EXPECT_EQ(pageValue(view(), "document.getElementById('" + std::string(c.id) + "').value"), c.field);
    }
}

// Controls a component keeps in its open shadow tree are listed where it
// stands and can be used; what a hidden component holds stays unseen, and
// a closed tree is the component's own.
TEST_F(BrowserAgentDriverTest, AComponentsControlsAreSeenAndUsedInItsPlace) {
    // Labels inside a component are tied by ids that exist only in its own shadow tree, so they
    // have to be resolved there: "Find" comes from the span, not from the symbol on the button.
    // nested puts one shadow tree within another. Prepending sets the order the components are
    // expected in, ahead of the page's own controls.
    ASSERT_EQ(pageValue(view(), R"(
      const component = (html, mode = 'open') => {
        const host = document.createElement('div');
        host.attachShadow({ mode }).innerHTML = html;
        return host;
      };
      const search = component('<label for="q">Search catalogue</label><input id="q">' +
        '<span id="find-name">Find</span><button aria-labelledby="find-name">&#x1F50D;</button>');
      search.shadowRoot.getElementById('q').addEventListener('input', log);
      search.shadowRoot.querySelector('button').addEventListener('click', () => events.push('found'));
      const hidden = component('<button>Ghost find</button>');
      hidden.style.display = 'none';
      const closed = component('<button>Private find</button>', 'closed');
      const nested = component('<p>Deals</p>');
      nested.shadowRoot.append(component('<button>Deal of the day</button>'));
      document.body.prepend(search, hidden, closed, nested);
      'added')"),
              "added");
    const auto taken = snapshot();
    std::vector<std::string> labels;
    for (const auto& c : taken.controls)
        labels.push_back(c.label);
    // Fatal, as the next check builds a range from the first three labels.
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 3),
              (std::vector<std::string>{"Search catalogue", "Find", "Deal of the day"}));
    for (const char* unseen : {"Ghost find", "Private find"})
        EXPECT_FALSE(control(taken, unseen)) << unseen;
    EXPECT_TRUE(control(taken, "Next page"));

    EXPECT_EQ(perform(on(taken, "Search catalogue", PageActionKind::fill, "lamp")).message(),
              "Entered text in \"Search catalogue\".");
    EXPECT_EQ(perform(on(taken, "Find", PageActionKind::click)).message(), "Clicked \"Find\".");
    // The listener sits inside the shadow tree, where the event's target is still the input
    // itself, so the log shows the id "q" and not the component around it.
    EXPECT_EQ(events(), "input:q=lamp found");
}

// A list whose options' values read as other options' texts: the option
// chosen is the one whose text the step names, as the user confirmed it.
TEST_F(BrowserAgentDriverTest, AChoiceIsMadeByTheOptionsTextNotAnotherOptionsValue) {
    // Texts and values are crossed on purpose: the option reading "Standard" has the value
    // "Express", and the other way round.
    ASSERT_EQ(pageValue(view(), R"(document.body.insertAdjacentHTML('afterbegin',
      '<p><label for="swap">Delivery</label><select id="swap"><option value="Express">Standard</option>' +
      '<option value="Standard">Express</option><option value="post">By post</option></select></p>');
      'added')"),
              "added");
    // "Express" picks the option with that text, whose value is "Standard"; matching values first
    // would have picked the other one. "standard" shows that case is ignored. "post" is no
    // option's text, so it is found by its value, and the message then gives the text "By post".
    struct Case {
        const char* value;
        const char* message;
        const char* chosen; // the chosen option's value
    } cases[] = {
        {"Express", "Selected \"Express\" in \"Delivery\".", "Standard"},
        {"standard", "Selected \"Standard\" in \"Delivery\".", "Express"},
        {"post", "Selected \"By post\" in \"Delivery\".", "post"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(perform(on(snapshot(), "Delivery", PageActionKind::select, c.value)).message(), c.message);
        EXPECT_EQ(pageValue(view(), "document.getElementById('swap').value"), c.chosen);
    }
}

} // namespace
