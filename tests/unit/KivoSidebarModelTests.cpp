// The assistant panel's model over a window's store: what a sent prompt
// takes along, how its reply is written into the conversation, the texts a
// failed reply ends with (from the real reply service where it can fail
// here), and which events stop a reply for good.

#include "models/AIModelCatalog.h"
#include "platform/Preferences.h"
#include "services/assistant/KivoKeychain.h"
#include "services/assistant/KivoPreferences.h"
#include "services/assistant/replies/EventStreamRequest.h"
#include "services/cloud/AccountKeychain.h"
#include "services/cloud/CloudAPI.h"
#include "stores/KivoSidebarModel.h"
#include "stores/UserStore.h"

#include "endpoints/TestCloudEndpoints.h"
#include "support/ClosedPort.h"
#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"
#include "support/KeychainWrites.h"
#include "support/LogCapture.h"
#include "support/MemoryKeychain.h"
#include "support/StoreHarness.h"
#include "support/TestEnvironment.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace orvane;
using namespace orvane::testing;
using namespace std::chrono_literals;

namespace {

// Replies the test writes piece by piece through the real stream type; each
// request is kept with what it was sent.
struct ScriptedReplies {
    // Requests are held by shared pointer, so one stays where it is while the list grows, and a
    // test can keep one after the model that asked for it is gone. The prompt, context and turns
    // are filled in at the call, but `reply` is null until the stream's start callback has run.
    struct Request {
        std::string prompt;
        AIPageContext context;
        std::vector<AIConversationTurn> turns;
        std::shared_ptr<RemoteKivoStream::Continuation> reply; // set once the stream has started
    };
    std::vector<std::shared_ptr<Request>> requests;

    // Gives the model a function that stands in for the reply service. It captures this object by
    // pointer, so the object must outlive each model built with it. The request is listed before
    // its stream starts, so a longer list does not yet mean there is a reply to write to, and
    // waits have to check `reply` as well.
    KivoSidebarModel::StreamResponse function() {
        return [this](const std::string& prompt, const AIPageContext& context,
                      const std::vector<AIConversationTurn>& turns, RemoteKivoStream::Handlers handlers) {
            auto request = std::make_shared<Request>(Request{prompt, context, turns, nullptr});
            requests.push_back(request);
            // The start callback shares ownership of the request, so the continuation lands in the
            // same object that the list and the test hold, even if the callback runs after this
            // function has returned.
            return RemoteKivoStream::start(
                std::move(handlers), [request](const auto& continuation) { request->reply = continuation; });
        };
    }
    // The newest reply, once its stream runs.
    RemoteKivoStream::Continuation& last() {
        // Both conditions matter: the model may not have asked yet, or it may have asked while the
        // stream has not handed over its continuation. The main loop runs for up to five seconds
        // while waiting.
        EXPECT_TRUE(runMainLoopUntil([&] { return !requests.empty() && requests.back()->reply; }, 5));
        return *requests.back()->reply;
    }
};

// A workspace with two tabs, Weather active and Recipes beside it, and a model whose replies are
// scripted. Members are destroyed in reverse order of declaration, so the model goes first, before
// the scripted replies and the store it refers to. Tests that replace the harness have to keep
// that order by hand.
class KivoSidebarModelTest : public EnvironmentTest {
protected:
    KivoSidebarModelTest() {
        w.space("S");
        w.tab("S", "Weather", {.url = "https://weather.example/today"});
        w.tab("S", "Recipes", {.url = "https://recipes.example/"});
        w.activate("S", "Weather");
        // The ids and page texts come from this harness, so they can be set only once it exists,
        // and the model is made last because it takes a reference to the harness's store.
        h = std::make_unique<StoreHarness>(w.state);
        weather = h->idOf("Weather");
        recipes = h->idOf("Recipes");
        h->engine->readableTexts[weather] = "Sunny";
        h->engine->readableTexts[recipes] = "Soup";
        model = makeModel();
    }

    // No personal key is supplied, and `direct` is read at each call rather than copied, so a test
    // can choose between the hosted service and a personal key by setting the field. The `user`
    // pointer is passed on as it is: a test that gives one must drop the model before that store
    // goes.
    std::unique_ptr<KivoSidebarModel> makeModel(UserStore* user = nullptr) {
        return std::make_unique<KivoSidebarModel>(
            *h->store, h->window->browserAgentPages(),
            KivoSidebarModel::Collaborators{user, replies.function(), [this] { return direct; },
                                            [] { return std::optional<std::string>(); }});
    }

    // Sending a prompt appends the user's message and then an assistant message that the reply
    // fills, so the last message is the reply. There must be at least one message, which is not so
    // after a new conversation is started.
    const AISidebarMessage& reply() { return model->messages().back(); }
    // Sends and waits until the reply's stream runs.
    ScriptedReplies::Request& send(const std::string& prompt) {
        // The count is taken before sending so that the wait needs a request newer than this one.
        // Otherwise an earlier request whose stream has already started would satisfy it at once,
        // and the test would write into the wrong reply.
        const auto before = replies.requests.size();
        model->setPrompt(prompt);
        model->submitPrompt();
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return replies.requests.size() > before && replies.requests.back()->reply; }, 5))
            << prompt;
        return *replies.requests.back();
    }
    // Plays a whole successful reply: one piece of text, then an end without an error. It writes
    // to the newest request, so it belongs after send().
    void answer(const std::string& text) {
        auto& stream = replies.last();
        stream.yield(RemoteKivoEvent::textDelta(text));
        stream.finish();
    }
    static std::string pageSection(const std::string& heading, const std::string& title,
                                   const std::string& url, const std::string& text) {
        return heading + ":\nTitle: " + title + "\nURL: " + url +
               "\nText excerpt:\nFull page semantic text:\n" + text;
    }

    WorkspaceBuilder w;
    std::unique_ptr<StoreHarness> h;
    Uuid weather, recipes;
    ScriptedReplies replies;
    // True makes the model answer with the user's own key, false with the hosted service.
    bool direct = false;
    std::unique_ptr<KivoSidebarModel> model;
};

TEST_F(KivoSidebarModelTest, APromptTakesThePagesAndMentionsItIsSentWith) {
    const AISidebarHistoryContext visit{Uuid::random(), "Old news", *Url::parse("https://news.example/a")};
    const AISidebarFileContext notes{Uuid::random(), "notes.txt", "buy milk", std::nullopt};
    const std::string weatherPage = "Full page semantic text:\nSunny";
    // `compose` changes the composer before its chips are compared and the prompt is sent. An
    // empty optional means the context must lack that field, which is not the same as an empty
    // string.
    struct Case {
        const char* name;
        std::function<void()> compose;
        std::optional<std::string> title, url, text;
        std::vector<std::string> chipIDs;
        std::size_t pagesRead;
    };
    // The cases share one model and run in order. The second holds only because the first has just
    // sent the Weather page: the composer no longer shows a chip for it, yet its text goes along
    // again with no page read.
    const std::vector<Case> cases{
        {"the current page alone goes unlabelled",
         [] {},
         "Weather",
         "https://weather.example/today",
         weatherPage,
         {"current"},
         1},
        {"a follow-up takes the page of the prompt before without reading it again",
         [] {},
         "Weather",
         "https://weather.example/today",
         weatherPage,
         {},
         0},
        {"a mention of another tab and a file, without the current page",
         [&] {
             // The current page has no chip here, since it already went with an earlier prompt, so
             // the context has no title or URL of its own and consists of the labelled sections
             // alone. Adding the same file twice gives one chip and one section.
             model->addMention(AISidebarContextMention::tab(recipes));
             model->addMention(AISidebarContextMention::file(notes));
             model->addMention(AISidebarContextMention::file(notes)); // attached once
         },
         std::nullopt,
         std::nullopt,
         pageSection("Mentioned tab", "Recipes", "https://recipes.example/", "Soup") +
             "\n\nUploaded file: notes.txt\nbuy milk",
         {"tab-" + recipes.string(), "file-" + notes.id.string()},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.compose();
        std::vector<std::string> chipIDs;
        for (const auto& chip : model->contextChips())
            chipIDs.push_back(chip.id);
        EXPECT_EQ(chipIDs, c.chipIDs);
        // Earlier prompts have read pages too. Clearing the calls right before sending makes the
        // count below cover this prompt alone.
        h->engine->clearCalls();
        auto& sent = send("What is on this page?");
        EXPECT_EQ(sent.context.title, c.title);
        EXPECT_EQ(sent.context.url, c.url);
        EXPECT_EQ(sent.context.text, c.text);
        EXPECT_EQ(h->engine->callsNamed("readablePageText").size(), c.pagesRead);
        answer("Fine.");
        // The next round must not start while this reply runs, because a new prompt stops the
        // running reply.
        ASSERT_TRUE(runMainLoopUntil([&] { return !model->isReplying(); }, 5));
        // The message shows the chips it went with, none removable.
        const auto& user = model->messages()[model->messages().size() - 2];
        EXPECT_EQ(user.contextChips.size(), c.chipIDs.size());
        for (const auto& chip : user.contextChips)
            EXPECT_FALSE(chip.isRemovable);
    }
    // Back on the page: the active tab mentioned too is read once, as the
    // labelled current page, beside a history page.
    h->store->switchTab(recipes);
    // Leaving the tab and coming back makes the page count as new, so it is offered as the current
    // page again although earlier prompts already took it.
    h->store->switchTab(weather);
    model->addMention(AISidebarContextMention::tab(weather));
    model->addMention(AISidebarContextMention::history(visit));
    h->engine->clearCalls();
    auto& labelled = send("Compare these two please");
    EXPECT_EQ(labelled.context.title, "Weather");
    // With something else attached, the current page is labelled like the other sections instead
    // of going as bare text, as it does when alone. The history entry contributes its title and
    // address but no text, since there is no open page to read.
    EXPECT_EQ(labelled.context.text,
              pageSection("Current page", "Weather", "https://weather.example/today", "Sunny") +
                  "\n\nHistory page:\nTitle: Old news\nURL: https://news.example/a");
    EXPECT_EQ(h->engine->callsNamed("readablePageText").size(), 1u);
    answer("Done.");
    ASSERT_TRUE(runMainLoopUntil([&] { return !model->isReplying(); }, 5));

    // The page chip removed: the page stays out, also as the context of the
    // prompt before, until the active page changes.
    h->store->switchTab(recipes);
    h->store->switchTab(weather);
    // "current" is the id of the chip for the active page, so the page is removed in the same way
    // as a mention.
    model->removeMention("current");
    EXPECT_TRUE(model->contextChips().empty());
    auto& without = send("Tell me a joke please");
    EXPECT_FALSE(without.context.hasAttachedContext()) << without.context.text.value_or("");
    answer("Ha.");
    ASSERT_TRUE(runMainLoopUntil([&] { return !model->isReplying(); }, 5));
    // The follow-up earlier in this test reused the page of the prompt before. Here it must not:
    // that prompt went without a page, and the removal lasts beyond the prompt it was made for.
    EXPECT_FALSE(send("And another one?").context.hasAttachedContext());
    answer("Ha ha.");
    ASSERT_TRUE(runMainLoopUntil([&] { return !model->isReplying(); }, 5));
    // Moving to another tab ends the removal, and the chip is back before anything is sent.
    h->store->switchTab(recipes);
    EXPECT_EQ(model->contextChips().front().id, "current");
    EXPECT_EQ(send("And this page?").context.title, "Recipes");
}

// Counts visible characters rather than bytes, and checks that finishing the stream writes
// whatever was still held back.
TEST_F(KivoSidebarModelTest, TheReplyIsWrittenAtItsFirstPieceThenEvery24Characters) {
    auto& sent = send("Hello there?");
    // The turns are the conversation before this prompt. The prompt itself is passed separately,
    // so a first prompt has none.
    EXPECT_TRUE(sent.turns.empty());
    ASSERT_EQ(model->messages().size(), 2u);
    EXPECT_EQ(model->messages()[0].text, "Hello there?");
    EXPECT_TRUE(reply().isStreaming);
    EXPECT_EQ(reply().text, "");

    // Thirty characters that UTF-8 spells in three bytes each (an accent
    // composed onto each letter), one piece at a time.
    const std::string letter = "e\xCC\x81";
    auto& stream = replies.last();
    std::vector<std::size_t> shown;
    for (int i = 0; i < 30; ++i) {
        stream.yield(RemoteKivoEvent::textDelta(letter));
        // Records how many whole letters the message shows after each piece, so `shown[i]` belongs
        // to piece i + 1.
        shown.push_back(reply().text.size() / letter.size());
    }
    // The first piece is shown at once. The next write comes when 24 more characters have arrived,
    // at 1 + 24 = 25 letters, which is index 24. The five letters after that stay held back, so
    // index 29 still shows 25 of the 30.
    EXPECT_EQ(shown[0], 1u);
    EXPECT_EQ(shown[23], 1u);
    EXPECT_EQ(shown[24], 25u);
    EXPECT_EQ(shown[29], 25u);
    stream.finish();
    // The end of the stream flushes the remaining five letters, and it does so within the call,
    // with no turn of the main loop in between.
    EXPECT_EQ(reply().text.size(), 30 * letter.size());
    EXPECT_FALSE(reply().isStreaming);
    EXPECT_FALSE(model->isReplying());

    // The next prompt takes the earlier turns along, trimmed, the last six at most.
    for (int i = 0; i < 3; ++i) {
        send("Question number " + std::to_string(i) + "  ");
        answer("  Answer  ");
    }
    auto& later = send("One more question?");
    // Eight turns came before this prompt: the first question and its reply, then three pairs.
    // Keeping the last six drops the first pair, so the front is "Question number 0", index 4 is
    // "Question number 2" and index 5 its answer, each without the spaces it was sent with.
    ASSERT_EQ(later.turns.size(), 6u);
    EXPECT_EQ(later.turns.front().text, "Question number 0");
    EXPECT_EQ(later.turns.back().text, "Answer");
    EXPECT_EQ(later.turns[4].text, "Question number 2");
}

TEST_F(KivoSidebarModelTest, AFailedOrEmptyReplyEndsWithAMessageThatSaysWhy) {
    // Without an error the stream ends normally, which is how the case of a reply made of nothing
    // but white space is played.
    struct Case {
        std::optional<KivoReplyError> error;
        std::string text; // streamed before the end
        std::string shown;
    };
    // Whether streamed text survives depends on the failure. A connection that broke partway, or
    // the service's own "could not finish" message, keeps "The answer" and adds the cut-off
    // sentence. A refused key or an undecodable reply replaces "Part" altogether. The status
    // counts as well: a server message with 413 is quoted to the user, an empty or HTML body with
    // 400 becomes general advice, and "Overloaded" gives the same text with 503 as with no status.
    const std::vector<Case> cases{
        {RemoteKivoError::sessionExpired(), "",
         "Your Orvane session has expired. Sign in again to continue."},
        {RemoteKivoError::missingPersonalKey(AIProvider::openai), "",
         "Add an OpenAI API key in Settings before using your own key."},
        {RemoteKivoError::missingPersonalKey(AIProvider::google), "",
         "Add a Google API key in Settings before using your own key."},
        {RemoteKivoError::missingPersonalKey(AIProvider::anthropic), "",
         "Add a Anthropic API key in Settings before using your own key."},
        {RemoteKivoError::lockedPersonalKey(AIProvider::google), "",
         "Your keyring is locked, so Kivo can’t read your Google API key. Unlock it under Kivo in Settings "
         "(Ctrl+,), then ask again."},
        {RemoteKivoError::server("Invalid API Key given"), "Part",
         "Add an API key in Settings before using your own key."},
        {RemoteKivoError::server("Overloaded"), "",
         "Kivo is temporarily unavailable. Please try again later."},
        {RemoteKivoError::server("Overloaded", 503), "",
         "Kivo is temporarily unavailable. Please try again later."},
        {std::nullopt, " \n\t ", "Kivo is temporarily unavailable. Please try again later."},
        // Each other failure says what happened and what to do.
        {RemoteKivoError::missingAccountSession(), "",
         "Kivo needs your Orvane account. Sign in under Kivo in Settings (Ctrl+,), then ask again."},
        {RemoteKivoError::server("The question is too long.", 413), "",
         "Orvane Cloud did not accept this request: The question is too long."},
        {RemoteKivoError::server("", 400), "",
         "Orvane Cloud did not accept this request. Try a shorter question, or start a new conversation."},
        {RemoteKivoError::server(EventStreamRequest::refusalMessage("<html>Bad Request</html>"), 400), "",
         "Orvane Cloud did not accept this request. Try a shorter question, or start a new conversation."},
        {KivoReplyError::Transport{G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND,
                                   "Error resolving “cloud.example”: Name or service not known",
                                   "cloud.example"},
         "",
         "Orvane Cloud (cloud.example) can’t be reached. Check your internet connection, then try again."},
        {KivoReplyError::Transport{G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Socket I/O timed out", "cloud.example"},
         "",
         "Orvane Cloud (cloud.example) can’t be reached. Check your internet connection, then try again."},
        // What came before the stream broke stays, and says it was cut off.
        {KivoReplyError::Transport{G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "closed", "cloud.example"},
         "The answer",
         "The answer\n\nThe reply was cut off before it was finished. Ask again to get the whole answer."},
        {KivoReplyError::Transport{G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, "closed", "cloud.example"}, "",
         "The reply was cut off before it was finished. Ask again to get the whole answer."},
        // The service says in the stream that its provider failed partway.
        {RemoteKivoError::server("Kivo could not finish this answer. Try again."), "The answer",
         "The answer\n\nThe reply was cut off before it was finished. Ask again to get the whole answer."},
        {RemoteKivoError::server("Kivo could not finish this answer. Try again."), "",
         "Kivo is temporarily unavailable. Please try again later."},
        {DecodingError{DecodingError::Kind::dataCorrupted, ""}, "Part", "Kivo returned an invalid response."},
    };
    // All cases run in one conversation. Each ends its own reply before the next prompt, so a text
    // left over from an earlier case cannot pass for the current one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        send("What now?");
        auto& stream = replies.last();
        // An empty text sends no piece at all, so these cases fail before anything was streamed
        // rather than after an empty piece.
        if (!c.text.empty())
            stream.yield(RemoteKivoEvent::textDelta(c.text));
        stream.finish(c.error);
        EXPECT_EQ(reply().text, c.shown);
        EXPECT_FALSE(reply().isStreaming);
        EXPECT_FALSE(model->isReplying());
    }
}

// A server can echo a key back in its error message. The log must still say that the request
// failed, but none of the secrets may appear in it, and the user sees the general sentence instead
// of the server's words.
TEST_F(KivoSidebarModelTest, ErrorsAreLoggedWithoutKeyMaterial) {
    // This model answers with a personal key, and the key it is given is the first of the strings
    // that must not reach the log.
    model = std::make_unique<KivoSidebarModel>(
        *h->store, h->window->browserAgentPages(),
        KivoSidebarModel::Collaborators{nullptr, replies.function(), [] { return true; },
                                        [] { return std::optional<std::string>("my-own-secret-key"); }});
    LogCapture log;
    send("Why did it fail?");
    // Three kinds of secret in one message: the very key the model was given, another string in
    // the form of an API key, and the value of an authorization header. Each is looked for
    // separately below.
    replies.last().finish(RemoteKivoError::server(
        "Refused my-own-secret-key; also sk-proj-abcdefghijklmnop0123 and Authorization: Bearer xyz123"));
    const std::string text = log.text();
    EXPECT_NE(text.find("Kivo remote service request failed: "), std::string::npos) << text;
    EXPECT_EQ(text.find("my-own-secret-key"), std::string::npos) << text;
    EXPECT_EQ(text.find("sk-proj-abcdefghijklmnop0123"), std::string::npos) << text;
    EXPECT_EQ(text.find("xyz123"), std::string::npos) << text;
    EXPECT_EQ(reply().text, "Kivo is temporarily unavailable. Please try again later.");
}

// The real reply service, where a reply fails here: a session the hosted
// service does not know, a personal key not stored, and a service out of reach.
TEST_F(KivoSidebarModelTest, TheRealServiceFailuresEndInTheirTexts) {
    // Declared first so that it is destroyed last: the sessions this test saves, and the model's
    // lookups of them, all happen while the keychain in memory is in place.
    ScopedMemoryKeychain keychain;
    CloudServiceProcess service;
    auto real = std::make_unique<KivoSidebarModel>(*h->store, h->window->browserAgentPages(), nullptr);
    // Sends through the real service and returns a copy of the final text. The 20 seconds leave
    // room for the endpoints' own limits of 5 and 10 seconds, so a time-out ends as a reply text
    // and not as a failed wait.
    auto askReal = [&](const std::string& prompt) {
        real->submitPrompt(prompt);
        EXPECT_TRUE(runMainLoopUntil([&] { return !real->messages().back().isStreaming; }, 20)) << prompt;
        return real->messages().back().text;
    };
    {
        ScopedCloudEndpoints endpoints{CloudEndpoints{service.baseURL(), {}, 10s, 10s, 10s}};
        ASSERT_TRUE(saveSessionToken("not-a-session"));
        EXPECT_EQ(askReal("What is the weather?"),
                  "Your Orvane session has expired. Sign in again to continue.");
    }
    {
        // A port where nothing listens, so a connection fails rather than hangs. The number is
        // kept because the expected text names the host together with its port.
        const int port = closedPort();
        ScopedCloudEndpoints endpoints{
            CloudEndpoints{"http://127.0.0.1:" + std::to_string(port) + "/api", {}, 5s, 5s, 5s}};
        // No session is found at this point, and that is reported before any connection is tried:
        // the text asks for a sign-in although the service is out of reach too. A session has to
        // be saved before the next question can get as far as the network.
        EXPECT_EQ(askReal("What is the weather?"),
                  "Kivo needs your Orvane account. Sign in under Kivo in Settings (Ctrl+,), then ask again.");
        ASSERT_TRUE(saveSessionToken("a-session"));
        EXPECT_EQ(askReal("What is the weather?"),
                  "Orvane Cloud (127.0.0.1:" + std::to_string(port) +
                      ") can’t be reached. Check your internet connection, then "
                      "try again.");
    }
    // With a personal key chosen and none stored, the reply ends with the text for the model's
    // provider, here Anthropic.
    KivoPreferences::setConnection(KivoConnection::personalKey);
    KivoPreferences::setDirectModel(*AIModelCatalog::model("anthropic/claude-haiku-4-5"));
    EXPECT_EQ(askReal("What is the weather?"),
              "Add a Anthropic API key in Settings before using your own key.");
}

// The old reply is kept by the test after the model has let go of it, so the test can go on
// writing to it and show that nothing arrives, neither in the old message nor in a newer one.
TEST_F(KivoSidebarModelTest, AStoppedReplyKeepsWhatItShowedAndTakesNothingMore) {
    struct Case {
        const char* name;
        std::function<void()> stop;
        bool conversationStays;
    };
    // The actions reach the model through the fixture, so each works on the model made for its own
    // round, not on the one that existed when this table was built.
    const std::vector<Case> cases{
        {"a new prompt", [&] { model->submitPrompt("Something else entirely?"); }, true},
        {"the panel goes", [&] { model->panelDisappeared(); }, true},
        {"a new conversation", [&] { model->startNewConversation(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The model refers to the harness's store, so it must go before the harness is replaced.
        model.reset();
        h = std::make_unique<StoreHarness>(w.state);
        model = makeModel();
        send("Tell me about the weather?");
        // The id is copied because a new prompt adds messages after this one: reply() would then
        // return another message, and a reference into the list might no longer be valid.
        const Uuid replyID = reply().id;
        auto old = replies.requests.back();
        old->reply->yield(RemoteKivoEvent::textDelta("It is"));
        c.stop();
        EXPECT_TRUE(old->reply->isTerminated());
        // Whatever the old reply still delivers lands nowhere.
        old->reply->yield(RemoteKivoEvent::textDelta(" raining"));
        old->reply->finish();
        const auto& messages = model->messages();
        const auto found =
            std::find_if(messages.begin(), messages.end(),
                         [&](const AISidebarMessage& message) { return message.id == replyID; });
        // A new conversation removes the messages altogether, so there is no stopped reply to look
        // at.
        if (!c.conversationStays) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_NE(found, messages.end());
        EXPECT_EQ(found->text, "It is");
        EXPECT_FALSE(found->isStreaming);
        // Looks through the whole conversation, since with a new prompt the late text could also
        // have ended up in the reply that followed.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const AISidebarMessage& message) {
                                    return message.text.find("raining") != std::string::npos;
                                }),
                  0);
    }

    // The window closes: its reply's stream ends with it.
    send("Tell me about the weather?");
    // Keeps the request alive on its own, so the stream can still be asked for its state after the
    // model is destroyed.
    auto last = replies.requests.back();
    model.reset();
    EXPECT_TRUE(last->reply->isTerminated());
}

// A reply belongs to the conversation, not to the tab. Closing the tab must neither end the stream
// nor lose text that arrives later.
TEST_F(KivoSidebarModelTest, AReplyGoesOnWhenTheTabItWasAskedFromCloses) {
    // Closed before its page was read, and closed while the reply streams.
    for (const bool beforeTheReply : {true, false}) {
        SCOPED_TRACE(beforeTheReply ? "before the reply" : "while it streams");
        model.reset();
        h = std::make_unique<StoreHarness>(w.state);
        model = makeModel();
        // send() would wait for the stream to run, which is too late for the first case: there the
        // tab has to close between submitting and the reply.
        model->setPrompt("Sum up this page?");
        model->submitPrompt();
        if (beforeTheReply)
            h->store->closeTab(weather);
        ASSERT_TRUE(
            runMainLoopUntil([&] { return !replies.requests.empty() && replies.requests.back()->reply; }, 5));
        auto& stream = *replies.requests.back()->reply;
        stream.yield(RemoteKivoEvent::textDelta("It is sunny"));
        // The first piece is already on show here, so this closes the tab in the middle of a
        // reply.
        if (!beforeTheReply)
            h->store->closeTab(weather);
        EXPECT_FALSE(stream.isTerminated());
        stream.yield(RemoteKivoEvent::textDelta(" all day."));
        stream.finish();
        EXPECT_EQ(reply().text, "It is sunny all day.");
        EXPECT_FALSE(reply().isStreaming);
    }
}

// Signing out matters only to a reply that depends on the account. With a personal key the stream,
// the half-written prompt and the mention all have to survive it.
TEST_F(KivoSidebarModelTest, ASignOutOnTheHostedServiceStopsTheReplyAndEmptiesTheComposer) {
    ScopedMemoryKeychain keychain;
    UserStore user{AccountService{}};
    for (const bool personalKey : {true, false}) {
        SCOPED_TRACE(personalKey ? "with a personal key" : "on the hosted service");
        // Set before the model is made and the prompt is sent, so the whole round runs on one kind
        // of connection.
        direct = personalKey;
        model = makeModel(&user);
        send("Tell me about the weather?");
        auto stream = replies.requests.back();
        // Leaves something in the composer while the reply streams: an unfinished prompt and a
        // mention. Emptying the composer also puts the current page back in, which is why the last
        // comparison turns true for the hosted service, while with a personal key the page stays
        // out.
        model->setPrompt("Half a que");
        model->addMention(AISidebarContextMention::tab(recipes));
        user.signOut();
        EXPECT_EQ(stream->reply->isTerminated(), !personalKey);
        EXPECT_EQ(model->prompt().empty(), !personalKey);
        EXPECT_EQ(model->mentionedContext().empty(), !personalKey);
        EXPECT_EQ(model->includesCurrentPageContext(), !personalKey);
        EXPECT_EQ(model->messages().size(), 2u); // the conversation stays
    }
    // The model holds a pointer to `user`, which is local to this test, while the model belongs to
    // the fixture and would be destroyed later. It has to go first.
    model.reset();
}

// An account has no part in a reply made with a personal key, so opening the panel then asks for
// no refresh.
TEST_F(KivoSidebarModelTest, ShowingThePanelRefreshesTheAccountOnlyWhileTheHostedServiceAnswers) {
    int refreshes = 0;
    for (const bool personalKey : {false, true}) {
        SCOPED_TRACE(personalKey ? "with a personal key" : "on the hosted service");
        direct = personalKey;
        KivoSidebarModel::Collaborators collaborators{nullptr, replies.function(), [this] { return direct; },
                                                      [] { return std::optional<std::string>(); }};
        collaborators.refreshAccount = [&] { ++refreshes; };
        model = std::make_unique<KivoSidebarModel>(*h->store, h->window->browserAgentPages(),
                                                   std::move(collaborators));
        // Starts counting after the model is built, so that what is counted comes from showing the
        // panel and nothing else.
        refreshes = 0;
        model->panelAppeared();
        EXPECT_EQ(refreshes, personalKey ? 0 : 1);
        model->panelDisappeared();
        EXPECT_EQ(refreshes, personalKey ? 0 : 1) << "not when it goes";
    }
}

// A request to control the tab ends the reply by itself: the stream is stopped, the text streamed
// so far ("Sure, ") gives way to the fixed question, and the request waits for the user.
TEST_F(KivoSidebarModelTest, AReplyAskingForTheTabEndsWithThePermissionSentence) {
    send("Book a table for two tonight");
    // The user moves on before the request arrives. The request must still name Weather, the tab
    // the prompt was sent from, not the tab that is active when it comes in.
    h->store->switchTab(recipes);
    auto& stream = replies.last();
    stream.yield(RemoteKivoEvent::textDelta("Sure, "));
    stream.yield(RemoteKivoEvent::browserControl("Book a table"));
    EXPECT_TRUE(stream.isTerminated());
    EXPECT_EQ(reply().text, KivoSidebarModel::browserControlConfirmationText);
    EXPECT_FALSE(reply().isStreaming);
    ASSERT_TRUE(model->pendingBrowserControl());
    EXPECT_EQ(model->pendingBrowserControl()->goal, "Book a table");
    EXPECT_EQ(model->pendingBrowserControl()->tabID, weather); // the tab it was asked from
    // The goal is not what the user wrote: the prompt says so, and names the tab.
    EXPECT_EQ(model->pendingBrowserControl()->proposer, BrowserControlProposer::assistant);
    // Goal and tab title are quoted, so the user can tell them from the program's own words, and
    // of the address the host alone is shown.
    EXPECT_EQ(model->browserControlPermissionMessage(),
              "Kivo proposed this task, in its own words, not yours: “Book a table”\n"
              "Tab: “Weather” (weather.example)\n\n"
              "Kivo can control this tab only for this task, and asks you before each step that types or "
              "changes the page.");

    // "Cancel" leaves the conversation as it was; a new prompt drops the request too.
    model->cancelPendingBrowserControl();
    EXPECT_FALSE(model->pendingBrowserControl());
    EXPECT_EQ(reply().text, KivoSidebarModel::browserControlConfirmationText);
}

TEST_F(KivoSidebarModelTest, AGoalIsTheUsersOnlyWhenItIsTheirPromptAsWritten) {
    using enum BrowserControlProposer;
    // Case, runs of white space and a closing full stop do not count: "Click  sign in." matches "
    // click sign\nin ". Added words do, so "click Sign in and then Delete account" is the
    // assistant's even though it begins with the prompt. An empty prompt never makes a goal the
    // user's.
    const struct {
        const char* goal;
        const char* prompt;
        BrowserControlProposer proposer;
    } cases[] = {
        {"click Sign in", "click Sign in", user},
        {"Click  sign in.", " click sign\nin ", user},
        {"click Sign in and then Delete account", "click Sign in", assistant},
        {"type ada@example.org into Email", "What does this page say?", assistant},
        {"click Sign in", "", assistant},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KivoSidebarModel::proposerOfGoal(c.goal, c.prompt), c.proposer)
            << c.goal << " / " << c.prompt;

    // The user's own goal, with the tab; a long goal is cut.
    send("click Refresh");
    replies.last().yield(RemoteKivoEvent::browserControl("click Refresh"));
    ASSERT_TRUE(model->pendingBrowserControl());
    EXPECT_EQ(model->pendingBrowserControl()->proposer, user);
    EXPECT_EQ(model->browserControlPermissionMessage(),
              "You asked for: “click Refresh”\nTab: “Weather” (weather.example)\n\n"
              "Kivo can control this tab only for the task you just requested. Sensitive actions still "
              "require confirmation.");
    send("What now?");
    // 400 letters are cut to 299 and an ellipsis, 300 characters in all. This request also takes
    // the place of the one still pending from "click Refresh".
    replies.last().yield(RemoteKivoEvent::browserControl(std::string(400, 'a')));
    ASSERT_TRUE(model->pendingBrowserControl());
    EXPECT_NE(model->browserControlPermissionMessage().find("“" + std::string(299, 'a') + "…”"),
              std::string::npos);
}

// Equality has to notice each difference that would change what is shown or sent. The one thing it
// overlooks is how an accented letter is spelled.
TEST_F(KivoSidebarModelTest, RecordsCompareEveryFieldAndTheTestModeSummaryListsThem) {
    // The title has its "é" as one code point of two bytes; the copy below spells it as "e" and a
    // combining accent, three bytes. The bytes differ, the text does not, so the chips are equal.
    AISidebarContextChip chip{"current", "Caf\xC3\xA9", "", "globe", std::nullopt, std::nullopt, true};
    AISidebarContextChip decomposed = chip;
    decomposed.title = "Cafe\xCC\x81";
    EXPECT_EQ(chip, decomposed);
    AISidebarContextChip sent = chip;
    sent.isRemovable = false;
    EXPECT_NE(chip, sent);
    sent = chip;
    // An image that is present but empty is not the same as no image.
    sent.previewImageData = Bytes{};
    EXPECT_NE(chip, sent);

    // The mentions share one id, so they differ by their kind in the first check and by the file's
    // text alone in the second.
    const Uuid id = Uuid::random();
    EXPECT_NE(AISidebarContextMention::tab(id),
              AISidebarContextMention::file(AISidebarFileContext{id, "a", "b", std::nullopt}));
    EXPECT_NE(AISidebarContextMention::file(AISidebarFileContext{id, "a", "b", std::nullopt}),
              AISidebarContextMention::file(AISidebarFileContext{id, "a", "c", std::nullopt}));
    const AISidebarHistoryContext visit{id, "A", *Url::parse("https://a.example/")};
    AISidebarHistoryContext renamed = visit;
    renamed.title = "B";
    EXPECT_NE(AISidebarContextMention::history(visit), AISidebarContextMention::history(renamed));
    AISidebarMessage one;
    one.text = "Hi";
    AISidebarMessage other;
    other.text = "Hi";
    // Two messages with the same text are still two messages, so equality cannot rest on the text.
    EXPECT_NE(one, other);
    AISidebarMessage grown = one;
    grown.text += "!";
    EXPECT_NE(one, grown);

    // Before anything is sent, the page chip is in the composer and the messages are empty.
    // Afterwards the chip has moved to the user's message, and the messages are numbered from 0
    // and separated by "||".
    EXPECT_EQ(model->uiTestingAgentState(),
              "composerChips=[Weather|weather.example];lastUser=[];lastAssistant=[];messages=[]");
    send("Hello there?");
    answer("Hi.");
    EXPECT_EQ(
        model->uiTestingAgentState(),
        "composerChips=[];lastUser=[Hello there?];lastAssistant=[Hi.];messages=[0:user:feedback=none:"
        "chips=[Weather|weather.example]:text=Hello there?||1:assistant:feedback=none:chips=[]:text=Hi.]");
}

// An allowed task against the real hosted planner: a plain step of the
// user's own goal runs by itself; a step on a sensitive control, or any step
// but a scroll of a goal the assistant set, waits for "Continue" or "Stop".
TEST_F(KivoSidebarModelTest, AnAllowedTaskRunsItsStepsAndASensitiveStepWaitsForTheUser) {
    ScopedMemoryKeychain keychain;
    CloudServiceProcess service;
    ScopedCloudEndpoints endpoints{CloudEndpoints{service.baseURL(), {}, 10s, 10s, 10s}};
    CloudHttpClient client;
    // An anonymous sign-in returns a session token that the service knows, in a response header.
    // It is saved before the model is used, so the planner's requests are made with a valid
    // session.
    ASSERT_TRUE(
        saveSessionToken(client.post(service.url("auth/sign-in/anonymous")).header("set-auth-token")));
    model = std::make_unique<KivoSidebarModel>(*h->store, h->window->browserAgentPages(), nullptr);
    // The flag goes into the control's seventh field, which marks it as sensitive. It is what
    // separates "Refresh" from "Delete account" below.
    auto button = [](const std::string& ref, const std::string& label, bool sensitive) {
        return BrowserAgentControl{
            ref, BrowserAgentControl::Kind::button, label, std::nullopt, false, false, sensitive, {}};
    };
    h->engine->agentSnapshots[weather] = BrowserAgentSnapshot{
        Uuid::random(), {button("b1", "Refresh", false), button("b2", "Delete account", true)}};
    // Two things have to move on: the main loop carries the service's answers, and the harness's
    // scheduler runs the steps the model has put off. Waiting on one of them alone would leave the
    // run stuck.
    auto until = [&](const std::function<bool()>& done) {
        return runMainLoopUntil(
            [&] {
                h->scheduler->runDue();
                return done();
            },
            20);
    };
    // What the user does when the run asks: `none` means that the run must not ask at all.
    enum class Decision { none, proceed, stop };
    using enum BrowserControlProposer;
    struct Case {
        const char* goal;
        BrowserControlProposer proposer;
        Decision decision;
        std::size_t actionsRun;
    };
    // "click Refresh" runs by itself as the user's goal but waits as the assistant's, while
    // "scroll down" does not wait even then. "Delete account" waits although the user asked for
    // it. The last number is how many actions may reach the page: 0 when the user stops the step,
    // otherwise 1.
    for (const Case& c : {Case{"click Refresh", user, Decision::none, 1},
                          Case{"click Delete account", user, Decision::proceed, 1},
                          Case{"click Delete account", user, Decision::stop, 0},
                          Case{"click Refresh", assistant, Decision::stop, 0},
                          Case{"click Refresh", assistant, Decision::proceed, 1},
                          Case{"scroll down", assistant, Decision::none, 1}}) {
        SCOPED_TRACE(std::string(c.goal) + (c.proposer == user ? " (the user's)" : " (the assistant's)"));
        h->engine->agentActions.clear();
        model->startBrowserAgent(c.goal, weather, c.proposer);
        // A run writes its progress and its result into one message. Keeping the id lets the
        // checks below show that no other message was added.
        const Uuid runMessage = reply().id;
        EXPECT_TRUE(model->isResolvingPageAction());
        EXPECT_EQ(reply().transientStatus, "Looking at this page\u2026");
        if (c.decision != Decision::none) {
            ASSERT_TRUE(until([&] { return model->pendingSensitiveAgentAction().has_value(); }));
            EXPECT_TRUE(model->isResolvingPageAction());
            EXPECT_TRUE(reply().isStreaming);
            // No prompt is taken while the step waits.
            model->submitPrompt("What is this page about?");
            EXPECT_EQ(reply().id, runMessage);
            if (c.decision == Decision::proceed)
                model->approveSensitiveAgentAction();
            else
                model->stopPendingSensitiveAgentAction();
        }
        ASSERT_TRUE(until([&] { return !model->isResolvingPageAction(); })) << model->uiTestingAgentState();
        EXPECT_EQ(reply().id, runMessage);
        EXPECT_FALSE(reply().isStreaming);
        EXPECT_FALSE(reply().transientStatus);
        EXPECT_FALSE(reply().text.empty());
        EXPECT_EQ(h->engine->agentActions.size(), c.actionsRun) << reply().text;
    }

    // A run whose tab is no longer the active one stops at the next answer.
    model->startBrowserAgent("click Refresh", weather, user);
    h->store->switchTab(recipes);
    ASSERT_TRUE(until([&] { return !model->isResolvingPageAction(); }));
    EXPECT_EQ(reply().text, "I stopped because you switched to another tab.");
}

// A planner that keeps proposing steps that fit no page, at once within its
// call, or never answers: the run ends at its step limit or its time limit,
// and its steps follow one another rather than nest.
TEST_F(KivoSidebarModelTest, ARunEndsAtItsStepLimitOrItsTimeLimit) {
    h->engine->agentSnapshots[weather] = BrowserAgentSnapshot{Uuid::random(), {}};
    int requests = 0;
    // `depth` is raised for as long as a completion runs. If the model asked for the next step
    // from inside that completion, this function would be entered again before the count went
    // down, and `deepest` would reach 2.
    int depth = 0;
    int deepest = 0;
    bool answers = true;
    auto plan = [&](BrowserAgentRemoteService::Completion done) {
        ++requests;
        if (answers) {
            deepest = std::max(deepest, ++depth);
            // A random snapshot id and a target that no control has, so the step cannot be carried
            // out. The model reports it as failed and asks again, and that repeats until the
            // limit.
            BrowserAgentAction stale;
            stale.snapshotID = Uuid::random();
            stale.target = "gone";
            done(BrowserAgentRunResponse{Uuid::random(), BrowserAgentRunResponse::Status::action, "", stale});
            --depth;
        }
        return BrowserAgentRemoteService::Step();
    };
    KivoSidebarModel::Collaborators collaborators;
    collaborators.streamResponse = replies.function();
    collaborators.hasDirectKivoAccess = [] { return false; };
    collaborators.directAPIKey = [] { return std::optional<std::string>(); };
    collaborators.startAgentRun = [&](const Uuid&, const std::string&, const BrowserAgentPage&,
                                      BrowserAgentRemoteService::Completion done) { return plan(done); };
    collaborators.resumeAgentRun = [&](const Uuid&, const BrowserAgentActionOutcome& outcome,
                                       BrowserAgentRemoteService::Completion done) {
        EXPECT_EQ(outcome.status, BrowserAgentActionOutcome::Status::failed);
        return plan(done);
    };
    model = std::make_unique<KivoSidebarModel>(*h->store, h->window->browserAgentPages(), collaborators);

    model->startBrowserAgent("do something", weather, BrowserControlProposer::user);
    // The bound of 200 turns makes a run that does not end fail the check below instead of hanging
    // the test.
    for (int turn = 0; turn < 200 && model->isResolvingPageAction(); ++turn)
        h->scheduler->runDue();
    EXPECT_FALSE(model->isResolvingPageAction());
    // One request starts the run, and each of the `agentStepLimit` steps that follow reports back
    // with one more.
    EXPECT_EQ(requests, KivoSidebarModel::agentStepLimit + 1);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(reply().text, "I stopped because this task took too many steps.");

    // From here the planner takes the request and drops its completion, so nothing but the clock
    // can end the run.
    answers = false;
    model->startBrowserAgent("do something", weather, BrowserControlProposer::user);
    // One second short of the limit the run must still be going, and at exactly the limit it ends.
    // The scheduler's time is moved by hand, so the test does not wait for it.
    h->scheduler->advance(KivoSidebarModel::agentTimeLimit - Seconds(1));
    EXPECT_TRUE(model->isResolvingPageAction());
    h->scheduler->advance(Seconds(1));
    EXPECT_FALSE(model->isResolvingPageAction());
    EXPECT_EQ(reply().text, "I stopped because this task took too long.");
}

// "Stop" on a step that waits: the planner hears of it; when that request
// fails, or is cancelled as the panel closes or a new prompt goes, the run
// still says why it ended.
TEST_F(KivoSidebarModelTest, AStopWhoseRequestFailsOrIsCancelledSaysTheChangeWasNotMade) {
    h->engine->agentSnapshots[weather] =
        BrowserAgentSnapshot{Uuid::random(),
                             {BrowserAgentControl{"b1",
                                                  BrowserAgentControl::Kind::button,
                                                  "Delete account",
                                                  std::nullopt,
                                                  false,
                                                  false,
                                                  true,
                                                  {}}}};
    // Holds the planner's answer to "Stop", so the test decides whether that request fails or is
    // still open when the run is cancelled.
    std::optional<BrowserAgentRemoteService::Completion> stopAnswer;
    KivoSidebarModel::Collaborators collaborators;
    collaborators.streamResponse = replies.function();
    collaborators.hasDirectKivoAccess = [] { return false; };
    collaborators.directAPIKey = [] { return std::optional<std::string>(); };
    collaborators.startAgentRun = [&](const Uuid&, const std::string&, const BrowserAgentPage& page,
                                      BrowserAgentRemoteService::Completion done) {
        BrowserAgentAction click;
        // The step carries the current snapshot's id and a control that exists, so it is a valid
        // step. It is held back because the control is sensitive, not because the step does not
        // fit the page.
        click.snapshotID = page.snapshotID;
        click.target = "b1";
        click.label = "Delete account";
        done(BrowserAgentRunResponse{Uuid::random(), BrowserAgentRunResponse::Status::action, "", click});
        return BrowserAgentRemoteService::Step();
    };
    collaborators.resumeAgentRun = [&](const Uuid&, const BrowserAgentActionOutcome& outcome,
                                       BrowserAgentRemoteService::Completion done) {
        EXPECT_EQ(outcome.status, BrowserAgentActionOutcome::Status::rejected);
        stopAnswer = std::move(done);
        return BrowserAgentRemoteService::Step();
    };
    model = std::make_unique<KivoSidebarModel>(*h->store, h->window->browserAgentPages(), collaborators);

    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "failed");
        // Cleared so that the check after "Stop" proves that this round sent a request, and does
        // not pass on the answer kept from the round before.
        stopAnswer.reset();
        model->startBrowserAgent("click Delete account", weather, BrowserControlProposer::user);
        ASSERT_TRUE(runMainLoopUntil([&] {
            h->scheduler->runDue();
            return model->pendingSensitiveAgentAction().has_value();
        }));
        model->stopPendingSensitiveAgentAction();
        ASSERT_TRUE(stopAnswer);
        if (cancelled)
            model->cancelStream();
        else
            (*stopAnswer)(tl::unexpected(KivoReplyError(RemoteKivoError::invalidResponse())));
        EXPECT_EQ(reply().text, "I stopped before making that change.");
        EXPECT_FALSE(reply().isStreaming);
        EXPECT_FALSE(reply().transientStatus);
        EXPECT_FALSE(model->isResolvingPageAction());
        // In both rounds the page was left alone, which is what the sentence tells the user.
        EXPECT_TRUE(h->engine->agentActions.empty());
    }
}

// A step the planner cannot take ends the run in the same words as a reply
// that fails: a frozen service is out of reach, never "Socket I/O timed out".
TEST_F(KivoSidebarModelTest, AFailedAgentStepSaysWhatHappenedInTheProgramsWords) {
    const std::pair<KivoReplyError, std::string> cases[] = {
        {KivoReplyError::Transport{G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Socket I/O timed out",
                                   "127.0.0.1:8787"},
         "Orvane Cloud (127.0.0.1:8787) can’t be reached. Check your internet connection, then try again."},
        {RemoteKivoError::missingAccountSession(),
         "Kivo needs your Orvane account. Sign in under Kivo in Settings (Ctrl+,), then ask again."},
        {RemoteKivoError::server("This browser task has ended. Start it again.", 404),
         "Orvane Cloud did not accept this request: This browser task has ended. Start it again."},
    };
    h->engine->agentSnapshots[weather] = BrowserAgentSnapshot{Uuid::random(), {}};
    // The planner below reads this when a run starts, so each case has to set it first.
    std::optional<KivoReplyError> failure;
    KivoSidebarModel::Collaborators collaborators;
    collaborators.streamResponse = replies.function();
    collaborators.hasDirectKivoAccess = [] { return false; };
    collaborators.directAPIKey = [] { return std::optional<std::string>(); };
    collaborators.startAgentRun = [&](const Uuid&, const std::string&, const BrowserAgentPage&,
                                      BrowserAgentRemoteService::Completion done) {
        // Fails within the call itself, before startAgentRun has returned its step, so the model
        // has to cope with an answer that early.
        done(tl::unexpected(*failure));
        return BrowserAgentRemoteService::Step();
    };
    model = std::make_unique<KivoSidebarModel>(*h->store, h->window->browserAgentPages(), collaborators);
    for (const auto& [error, shown] : cases) {
        SCOPED_TRACE(shown);
        failure = error;
        model->startBrowserAgent("open the forecast", weather, BrowserControlProposer::user);
        ASSERT_TRUE(runMainLoopUntil([&] {
            h->scheduler->runDue();
            return !model->isResolvingPageAction();
        }));
        EXPECT_EQ(reply().text, shown);
    }
}

} // namespace
