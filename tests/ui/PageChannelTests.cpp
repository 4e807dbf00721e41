// The window's way to scripts in its pages, through the program's extension
// in the web process, on a real WebKit view against a page on 127.0.0.1.
#include "BuildConfig.h"
#include "platform/Preferences.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/FakeEngineStore.h"
#include "uisupport/PageScriptValue.h"
#include "web/PageChannel.h"
#include "web/PageExtensionFolder.h"
#include "web/WebViewCoordinator.h"

#include <gmodule.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvane {
namespace {

using testing::EnvironmentTest;
using testing::FakeEngineStore;
using testing::LocalHttpServer;
using testing::pageValue;
using testing::readFile;
using testing::runMainLoopUntil;

// Each test here loads one page through the coordinator, sends it a script through PageChannel and
// turns the main loop until the completion has run. The answers come back through that loop, so a
// test that merely blocked would never see one. The fake store stands in for the browser's tabs,
// and the local server supplies the page and its inner frame.
class PageChannelTest : public EnvironmentTest {
protected:
    LocalHttpServer server;
    FakeEngineStore store;
    // Declared after the server and the store, so it is destroyed before them even where TearDown
    // has not run.
    std::unique_ptr<WebViewCoordinator> coordinator = std::make_unique<WebViewCoordinator>(
        WebViewCoordinator::Privacy::normal, Preferences::standard(), std::make_shared<VirtualScheduler>());
    // Given as the world argument, this selects the program's own script world; a null world
    // selects the page's.
    const char* world = WebViewCoordinator::pageScriptWorldName();

    void TearDown() override { coordinator.reset(); }

    // Both addresses are served before the load starts, since the page requests its frame as soon
    // as it is parsed. A timeout is recorded as a failure but the view is still returned, possibly
    // null, so callers assert it before use.
    WebKitWebView* open() {
        server.serve("/page.html",
                     "<html><body><p id='p'>text</p><iframe src='/frame.html'></iframe></body></html>");
        server.serve("/frame.html", "<html><body>frame</body></html>");
        auto& tab = store.addTab(*Url::parse(server.url("/page.html")));
        store.active = tab.id;
        coordinator->ensureLoaded(tab);
        // A copy, so the wait looks the view up by identifier each time and needs no reference
        // into the store's tabs.
        const Uuid id = tab.id;
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                auto* view = coordinator->existingWebView(id);
                // A view that has not started yet is not loading either, so that test alone would
                // pass too early. The address is null until a load has begun, which tells the two
                // states apart.
                return view && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view);
            },
            15));
        return coordinator->existingWebView(id);
    }

    // Waits, bounded, for the channel's answer.
    template <typename Send> std::optional<PageChannel::Result> answer(Send send) {
        // Shared with the callback, so an answer that comes after the wait has given up still
        // writes to live memory.
        auto result = std::make_shared<std::optional<PageChannel::Result>>();
        send([result](PageChannel::Result value) { *result = std::move(value); });
        // The outcome of the wait is left to the caller. An empty outer optional means no answer
        // came in 15 seconds, while a Result without a value means the channel answered with an
        // error.
        runMainLoopUntil([&] { return result->has_value(); }, 15);
        return *result;
    }
    std::optional<PageChannel::Result> evaluate(WebKitWebView* view, const char* inWorld,
                                                const std::string& script) {
        return answer(
            [&](PageChannel::Completion done) { PageChannel::evaluate(view, inWorld, script, done); });
    }
};

TEST_F(PageChannelTest, AnswersInJsonTextOrWithTheScriptsError) {
    WebKitWebView* view = open();
    ASSERT_TRUE(view);
    struct Case {
        const char* world;
        const char* script;
        // A JSON null is an expected answer and differs from no value at all: the script
        // "undefined" must succeed and give null, while a throwing one must fail.
        std::optional<nlohmann::json> value; // none: an error
    };
    // The same typeof script runs in both worlds and expects opposite answers, which shows that
    // the world argument is honoured. The last two scripts fail in different ways, one while
    // running and one while being parsed, and both must end as errors.
    const Case cases[] = {
        {nullptr, "({text: document.getElementById('p').textContent, n: 2})",
         nlohmann::json{{"text", "text"}, {"n", 2}}},
        {nullptr, "undefined", nlohmann::json()},
        // The program's world is the one its user scripts run in, and the page's own sees none of it.
        {world, "typeof __orvaneHasUnsavedInput", "function"},
        {nullptr, "typeof __orvaneHasUnsavedInput", "undefined"},
        {nullptr, "typeof orvanePostMessage", "undefined"},
        {nullptr, "throw new Error('boom')", std::nullopt},
        {nullptr, "this is no script", std::nullopt},
    };
    for (const auto& c : cases) {
        auto result = evaluate(view, c.world, c.script);
        // Silence is ruled out first, so that the error cases below cannot pass on a timeout.
        ASSERT_TRUE(result) << c.script;
        if (!c.value) {
            EXPECT_FALSE(result->has_value()) << c.script;
            continue;
        }
        ASSERT_TRUE(result->has_value()) << c.script << ": " << result->error();
        // Compared as parsed values, so the spacing and key order of the answer do not matter.
        EXPECT_EQ(nlohmann::json::parse(**result), *c.value) << c.script;
    }
    EXPECT_NE(evaluate(view, nullptr, "throw new Error('boom')")->error().find("boom"), std::string::npos);

    // A call awaits the promise its function returns, with named arguments.
    auto called = answer([&](PageChannel::Completion done) {
        // The arguments keep their JSON types: 40 plus the length of "xy" is 42, whereas a passed
        // as text would give "402".
        PageChannel::call(view, world, "await null; return a + b.length;", {{"a", 40}, {"b", "xy"}}, done);
    });
    ASSERT_TRUE(called && called->has_value());
    EXPECT_EQ(**called, "42");
    auto rejected = answer([&](PageChannel::Completion done) {
        PageChannel::call(view, world, "throw new Error('refused');", nlohmann::json::object(), done);
    });
    ASSERT_TRUE(rejected);
    ASSERT_FALSE(rejected->has_value());
    EXPECT_NE(rejected->error().find("refused"), std::string::npos);
}

TEST_F(PageChannelTest, CarriesOnlyThePageScriptsKnownMessages) {
    WebKitWebView* view = open();
    ASSERT_TRUE(view);
    std::vector<std::pair<std::string, nlohmann::json>> received;
    // The subscription hears these names alone, so orvaneUnknown below has no listener to reach.
    const char* names[] = {"orvaneTestMessage"};
    // Declared after the vector its callback writes to, and so destroyed before it.
    auto subscription =
        PageChannel::subscribe(view, names, [&](const std::string& name, const std::string& json) {
            received.emplace_back(name, nlohmann::json::parse(json));
        });
    // From the main frame and from a frame inside it; an unknown name and an
    // oversized value never arrive, and the page's own world has no way to post.
    pageValue(view,
              "orvanePostMessage('orvaneUnknown', 1); orvanePostMessage('orvaneTestMessage', 'x'.repeat(" +
                  std::to_string(PageChannel::messageLimit) + "))",
              15, world);
    // No such function exists in the page's own world, so the call throws. The catch lets the
    // script end normally, and the test is decided by what was received.
    pageValue(view, "try { orvanePostMessage('orvaneTestMessage', 'forged') } catch (e) {}");
    pageValue(view, "orvanePostMessage('orvaneTestMessage', {from: 'main', list: [1, true]})", 15, world);
    // Run from the main frame but in the program's world, this reaches the function the inner
    // frame has in that same world. Both frames come from one server, so the page may touch the
    // frame's window.
    pageValue(view,
              "document.querySelector('iframe').contentWindow.orvanePostMessage('orvaneTestMessage', "
              "{from: 'frame'})",
              15, world);
    // At least two rather than exactly two, so an extra message does not turn into a timeout but
    // reaches the exact count below.
    ASSERT_TRUE(runMainLoopUntil([&] { return received.size() >= 2; }, 15));
    // The messages before them have arrived too, had they been let through.
    ASSERT_TRUE(evaluate(view, world, "0"));
    // Five posts were tried and two may arrive. The oversized one is a string of messageLimit
    // characters, which the quotes of its JSON text make two longer.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].first, "orvaneTestMessage");
    EXPECT_EQ(received[0].second, (nlohmann::json{{"from", "main"}, {"list", {1, true}}}));
    EXPECT_EQ(received[1].second, (nlohmann::json{{"from", "frame"}}));
}

TEST_F(PageChannelTest, AWebProcessEndingMidRequestAnswersWithAnError) {
    WebKitWebView* view = open();
    ASSERT_TRUE(view);
    // Kept here rather than in answer(), which would sit out its whole wait on a promise that
    // never settles.
    auto result = std::make_shared<std::optional<PageChannel::Result>>();
    PageChannel::call(view, world, "await new Promise(() => {});", nlohmann::json::object(),
                      [result](PageChannel::Result value) { *result = std::move(value); });
    // Answered behind the call, so the call waits in the page when its process goes.
    ASSERT_TRUE(evaluate(view, world, "0"));
    // Still unanswered at this point, so the error seen later comes from the process ending and
    // not from a call that failed at once.
    EXPECT_FALSE(result->has_value());
    webkit_web_view_terminate_web_process(view);
    ASSERT_TRUE(runMainLoopUntil([&] { return result->has_value(); }, 15)) << "the caller was never answered";
    // The outer value says that the caller was answered, the inner one that the answer is an
    // error.
    EXPECT_FALSE(result->value().has_value());
}

// A program outside its build tree (installed, updated, or copied) loads the
// extension it was built with, whatever an older install left beside it.
TEST_F(EnvironmentTest, AProgramOutsideItsBuildFindsTheExtensionItCarries) {
    namespace fs = std::filesystem;
    const std::string built =
        readFile(fs::path(ORVANE_PAGE_EXTENSION_BUILD_DIR) / PageExtensionFolder::fileName);
    // An empty read would make the byte comparison in each case below meaningless.
    ASSERT_FALSE(built.empty());
    // Shared by all cases and filled only by the last, whose copy is then loaded as a module after
    // the loop.
    const fs::path fallback = env.root() / "fallback";
    const std::string id(PageExtensionFolder::identifier());

    struct Case {
        const char* name;
        // Runs once the prefix has its bin folder and before the first lookup, to set up what that
        // lookup finds.
        std::function<void(const fs::path& prefix)> before;
        bool inFallback;
    };
    const std::vector<Case> cases = {
        {"a fresh prefix", [](const fs::path&) {}, false},
        {"an older install beside it, flat and under another name",
         [](const fs::path& prefix) {
             testing::writeFile(prefix / "lib/orvane/page-extension" / PageExtensionFolder::fileName,
                                "older");
             testing::writeFile(prefix / "lib/orvane/page-extension/0123456789abcdef" /
                                    PageExtensionFolder::fileName,
                                "older");
             testing::writeFile(prefix / "lib/orvane/page-extension/notes/keep", "kept");
         },
         false},
        {"its own folder left without the extension",
         [&](const fs::path& prefix) {
             testing::writeFile(prefix / "lib/orvane/page-extension" / id / "leftover", "x");
         },
         false},
        {"a prefix that cannot hold it",
         [](const fs::path& prefix) { testing::writeFile(prefix / "lib", "not a folder"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name doubles as its folder, so names must differ and hold no slash.
        const fs::path prefix = env.root() / c.name;
        fs::create_directories(prefix / "bin");
        c.before(prefix);
        // The program's path need not exist: only the bin folder does, and the prefix is worked
        // out from the path.
        auto folder = PageExtensionFolder::locate(prefix / "bin/orvane", fallback);
        ASSERT_TRUE(folder) << folder.error();
        EXPECT_EQ(*folder, c.inFallback ? fallback / "page-extension" / id
                                        : prefix / "lib/orvane/page-extension" / id);
        // WebKit loads every module in the folder: it holds this one alone.
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(*folder))
            files.push_back(entry.path().filename());
        // In the case with a leftover file this also shows that the file was cleared away.
        EXPECT_EQ(files, std::vector<fs::path>{PageExtensionFolder::fileName});
        // Tested with == so that a failure does not print two binaries.
        EXPECT_TRUE(readFile(*folder / PageExtensionFolder::fileName) == built);
        // An older install's folder under another name goes; anything else is left.
        if (fs::is_directory(prefix / "lib")) {
            EXPECT_FALSE(fs::exists(prefix / "lib/orvane/page-extension/0123456789abcdef"));
            if (fs::exists(prefix / "lib/orvane/page-extension/notes")) {
                EXPECT_EQ(readFile(prefix / "lib/orvane/page-extension/notes/keep"), "kept");
            }
            // Reached only where lib is a folder. An older copy may be gone or untouched, but must
            // not hold the new bytes.
            for (const auto& entry : fs::recursive_directory_iterator(prefix / "lib")) {
                if (entry.path().filename() == PageExtensionFolder::fileName &&
                    entry.path().parent_path() != *folder) {
                    EXPECT_EQ(readFile(entry.path()), "older") << entry.path();
                }
            }
        }
        for (const auto& entry : fs::directory_iterator(folder->parent_path())) {
            // rfind from position 0 gives 0 only when the name starts with the prefix, so no
            // half-finished copy may stay behind.
            EXPECT_NE(entry.path().filename().string().rfind(".staged-", 0), 0u) << entry.path();
        }

        // Found again as it is, not written anew.
        struct stat first {};
        ASSERT_EQ(stat((*folder / PageExtensionFolder::fileName).c_str(), &first), 0);
        auto again = PageExtensionFolder::locate(prefix / "bin/orvane", fallback);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *folder);
        struct stat second {};
        ASSERT_EQ(stat((*again / PageExtensionFolder::fileName).c_str(), &second), 0);
        // A file put in its place under the same name would have another inode number.
        EXPECT_EQ(first.st_ino, second.st_ino);
    }

    // What was written is the extension itself, loadable as WebKit loads it.
    GModule* module = g_module_open(
        (fallback / "page-extension" / id / PageExtensionFolder::fileName).c_str(), G_MODULE_BIND_LOCAL);
    ASSERT_TRUE(module) << g_module_error();
    gpointer entry = nullptr;
    // The address is only looked up, never called, so no extension starts inside the test program.
    EXPECT_TRUE(g_module_symbol(module, "webkit_web_process_extension_initialize_with_user_data", &entry));
    g_module_close(module);

    // A program in its build tree uses the build's folder.
    auto inBuild = PageExtensionFolder::locate(fs::path(ORVANE_BUILD_ROOT) / "orvane", fallback);
    ASSERT_TRUE(inBuild);
    // The build's own folder comes back as it is, with no identifier added and nothing copied to
    // the fallback.
    EXPECT_EQ(*inBuild, fs::path(ORVANE_PAGE_EXTENSION_BUILD_DIR));
}

} // namespace
} // namespace orvane
