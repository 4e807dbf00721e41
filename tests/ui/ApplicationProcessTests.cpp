#include "BuildConfig.h"
#include "app/OrvaneApplication.h"
#include "platform/Preferences.h"
#include "services/cloud/CloudServiceAddress.h"
#include "services/window/WindowSceneRegistry.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "uisupport/PrivateSessionBus.h"
#include "web/PageExtensionFolder.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

using namespace orvane;
using orvane::testing::EnvironmentTest;
using orvane::testing::launchProgram;
using orvane::testing::readFile;
using orvane::testing::runMainLoopFor;
using orvane::testing::runMainLoopUntil;
using orvane::testing::writeFile;

namespace {

// A port on this machine nothing listens on: what the programs here send to
// the hosted service or open from another process fails at once, without
// asking the resolver for a name outside this machine.
constexpr const char* closedServiceAddress = "http://127.0.0.1:9/api";
constexpr const char* closedPageAddress = "http://127.0.0.1:9/first";

// Each test runs on a session bus of its own (uisupport/PrivateSessionBus.h).
class ApplicationProcessTest : public EnvironmentTest {
protected:
    static void SetUpTestSuite() { g_get_tmp_dir(); }
    // The programs launched outside the test mode read it from the same file.
    void SetUp() override {
        Preferences::standard().setString(CloudServiceAddress::preferenceKey, closedServiceAddress);
    }
    // Preferences a test writes whole, with the service kept on this machine.
    static std::string preferencesWith(const std::string& members) {
        return std::string("{\"") + CloudServiceAddress::preferenceKey + "\": \"" + closedServiceAddress +
               "\", " + members + "}";
    }

    // A profile past the first run: a launch shows its page at once.
    void writePreferencesPastTheFirstRun() {
        writeFile(
            env.configHome() / "Orvane/preferences.json",
            preferencesWith(
                R"("Orvane.InitialOnboarding.Completed": true, "Orvane.InitialOnboarding.TourCompleted": true,
                  "Orvane.HasCompletedAccountChoice": true)"));
    }

    bool ranOnPrivateBus() { return orvane::testing::ranOnPrivateBus(); }
    GPid launch(std::vector<std::string> arguments,
                std::vector<std::pair<std::string, std::string>> variables = {}, std::string program = {}) {
        return launchProgram(std::move(arguments), std::move(variables), std::move(program));
    }
    static int waitForExit(GPid pid, double seconds) { return orvane::testing::waitForExit(pid, seconds); }

    static bool nameHasOwner(const char* name) {
        GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!connection)
            return false;
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
            nullptr, nullptr);
        gboolean owned = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        g_object_unref(connection);
        return owned;
    }
};

} // namespace

TEST_F(ApplicationProcessTest, AddressFromAnotherProcessLandsInANormalWindow) {
    if (ranOnPrivateBus())
        return;
    auto app = OrvaneApplication::create();
    ASSERT_TRUE(app->register_application());
    ASSERT_FALSE(app->is_remote());
    BrowserWindow& privateWindow = app->openWindow(true);
    privateWindow.present();

    // With only a private window open, a new normal window takes the address.
    EXPECT_EQ(waitForExit(launch({closedPageAddress}), 20), 0);
    BrowserWindow* normal = nullptr;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            normal = app->frontmostNormalWindow();
            return normal && !normal->receivedExternalURLs().empty();
        },
        20));
    EXPECT_EQ(normal->receivedExternalURLs()[0].absoluteString(), closedPageAddress);
    EXPECT_TRUE(privateWindow.receivedExternalURLs().empty());

    // A normal window exists now: it takes the next address too.
    privateWindow.present();
    EXPECT_EQ(waitForExit(launch({"orvane://welcome"}), 20), 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return normal->receivedExternalURLs().size() == 2; }, 20));
    EXPECT_EQ(normal->receivedExternalURLs()[1].absoluteString(), "orvane://welcome");
    EXPECT_EQ(app->browserWindows().size(), 2u);
    EXPECT_TRUE(privateWindow.receivedExternalURLs().empty());
    for (auto* window : app->browserWindows())
        window->close();
    app->shutdownWithoutRun();
}

// Another program's link that holds a space, as a search's query often does,
// opens with it escaped the way a page would have sent it; an address typed
// without its scheme on the command line opens as the address bar reads it,
// not as a file of that name.
TEST_F(ApplicationProcessTest, AnAddressWithBlanksFromAnotherProcessOpensEscaped) {
    if (ranOnPrivateBus())
        return;
    auto app = OrvaneApplication::create();
    ASSERT_TRUE(app->register_application());
    BrowserWindow& window = app->openWindow(false);
    window.present();
    const std::vector<std::pair<std::string, std::string>> cases{
        {"http://127.0.0.1:9/a b?q=two words#see here", "http://127.0.0.1:9/a%20b?q=two%20words#see%20here"},
        {"http://127.0.0.1:9/find?q= leading", "http://127.0.0.1:9/find?q=%20leading"},
        {"127.0.0.1:9/typed", "http://127.0.0.1:9/typed"},
        {"localhost:9/x", "http://localhost:9/x"},
    };
    for (const auto& [handed, opened] : cases) {
        const auto before = window.receivedExternalURLs().size();
        EXPECT_EQ(waitForExit(launch({handed}), 20), 0);
        ASSERT_TRUE(runMainLoopUntil([&] { return window.receivedExternalURLs().size() > before; }, 20))
            << "nothing opened for " << handed;
        EXPECT_EQ(window.receivedExternalURLs().back().absoluteString(), opened);
    }
    window.close();
    app->shutdownWithoutRun();
}

TEST_F(ApplicationProcessTest, TestModeNeverTouchesTheUsersData) {
    if (ranOnPrivateBus())
        return;
    const auto userPreferences = env.configHome() / "Orvane/preferences.json";
    const std::string seeded = R"({"Orvane.SitePermissionOverrides":"{\"example.com\":{}}"})";
    writeFile(userPreferences, seeded);

    ASSERT_FALSE(nameHasOwner(ORVANE_APP_ID));
    GPid pid = launch({}, {{"ORVANE_UI_TESTING", "1"}});
    int status = 0;
    bool exited = false;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            exited = exited || waitpid(pid, &status, WNOHANG) == pid;
            return exited || nameHasOwner(ORVANE_APP_ID);
        },
        30));
    ASSERT_FALSE(exited) << "the program ended early";
    std::vector<std::filesystem::path> ownFolders;
    for (const auto& entry : std::filesystem::directory_iterator(env.tmp()))
        if (entry.path().filename().string().rfind("orvane-ui-testing-", 0) == 0)
            ownFolders.push_back(entry.path());
    ASSERT_EQ(ownFolders.size(), 1u);

    // Logging out ends the program without asking.
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid, 20), 0);
    EXPECT_EQ(readFile(userPreferences), seeded);
    EXPECT_FALSE(std::filesystem::exists(env.dataHome() / "Orvane"));
    EXPECT_FALSE(std::filesystem::exists(ownFolders[0]));
}

TEST_F(ApplicationProcessTest, LaunchesWithAnAddressKeepOneWindowScene) {
    if (ranOnPrivateBus())
        return;
    orvane::testing::LocalHttpServer server;
    server.serve("/", "<title>page</title>");
    const auto scenes = WindowSceneRegistry::standardFile();
    for (const char* path : {"/?first", "/?second", "/?third"}) {
        GPid pid = launch({server.url(path)});
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return nameHasOwner(ORVANE_APP_ID) && std::filesystem::exists(scenes); }, 30));
        // The address is opened before the main loop runs, so before the signal.
        kill(pid, SIGTERM);
        ASSERT_EQ(waitForExit(pid, 20), 0);
        ASSERT_EQ(WindowSceneRegistry(scenes).scenes().size(), 1u) << "after " << path;
    }
}

namespace {

// Whether any process on this machine maps the file at `path`.
bool someProcessMaps(const std::string& path) {
    static const std::regex number("[0-9]+");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        if (!std::regex_match(entry.path().filename().string(), number))
            continue;
        std::ifstream maps(entry.path() / "maps");
        for (std::string line; std::getline(maps, line);)
            if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
                return true;
    }
    return false;
}

} // namespace

// The program installed or updated outside its build tree, with an older
// install's extension beside it: its web process loads the extension the
// program carries, from the folder named after it.
TEST_F(ApplicationProcessTest, AProgramOutsideItsBuildLoadsTheExtensionItCarries) {
    if (ranOnPrivateBus())
        return;
    namespace fs = std::filesystem;
    orvane::testing::LocalHttpServer server;
    server.serve("/", "<title>page</title>");
    const fs::path prefix = env.root() / "prefix";
    fs::create_directories(prefix / "bin");
    std::error_code linked;
    fs::create_hard_link(ORVANE_EXECUTABLE, prefix / "bin/orvane", linked);
    if (linked)
        fs::copy_file(ORVANE_EXECUTABLE, prefix / "bin/orvane");
    const fs::path older = prefix / "lib/orvane/page-extension" / PageExtensionFolder::fileName;
    writeFile(older, "older");

    GPid pid = launch({server.url("/")}, {}, (prefix / "bin/orvane").string());
    const fs::path carried = prefix / "lib/orvane/page-extension" / PageExtensionFolder::identifier() /
                             PageExtensionFolder::fileName;
    const bool loaded = runMainLoopUntil([&] { return someProcessMaps(carried.string()); }, 30);
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid, 20), 0);
    EXPECT_TRUE(loaded) << "no web process loaded " << carried;
    EXPECT_EQ(readFile(older), "older");
}

namespace {

// The addresses of the tabs a workspace file holds (with its write-ahead log
// when one lies beside it).
std::vector<std::string> storedTabAddresses(const std::filesystem::path& file) {
    std::vector<std::string> addresses;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT urlString FROM PersistedBrowserTab", -1, &select, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(select) == SQLITE_ROW)
                if (const auto* text = sqlite3_column_text(select, 0))
                    addresses.emplace_back(reinterpret_cast<const char*>(text));
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return addresses;
}

int sessionRows(const std::filesystem::path& file) {
    int rows = 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* select = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM PersistedSessionState", -1, &select, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(select) == SQLITE_ROW)
            rows = sqlite3_column_int(select, 0);
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace

// An address handed over by a second launch is stored at once, so killing
// the program right after keeps it; a clean exit leaves each database whole
// in its own file, so a copy of that file alone holds the workspace.
TEST_F(ApplicationProcessTest, AHandoverIsKeptAtOnceAndAQuitLeavesWholeFiles) {
    if (ranOnPrivateBus())
        return;
    orvane::testing::LocalHttpServer server;
    server.serve("/handed", "<title>handed</title>");
    const std::string handed = server.url("/handed");
    const auto folder = env.dataHome() / "Orvane";
    const auto workspace = folder / "OrvaneSession.sqlite";
    auto contains = [](const std::vector<std::string>& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };

    // Up and running: its window has made its first save.
    GPid primary = launch({});
    ASSERT_TRUE(
        runMainLoopUntil([&] { return nameHasOwner(ORVANE_APP_ID) && sessionRows(workspace) > 0; }, 30));
    runMainLoopFor(0.5);
    EXPECT_EQ(waitForExit(launch({handed}), 20), 0);
    // Well within the autosave's wait.
    runMainLoopFor(0.1);
    kill(primary, SIGKILL);
    waitForExit(primary, 20);
    EXPECT_TRUE(contains(storedTabAddresses(workspace), handed)) << "the handed-over address was lost";

    primary = launch({});
    ASSERT_TRUE(runMainLoopUntil([&] { return nameHasOwner(ORVANE_APP_ID); }, 30));
    kill(primary, SIGTERM);
    ASSERT_EQ(waitForExit(primary, 20), 0);
    for (const char* name : {"OrvaneSession.sqlite-wal", "OrvaneHistory.sqlite-wal"}) {
        std::error_code missing;
        const auto size = std::filesystem::file_size(folder / name, missing);
        EXPECT_TRUE(missing || size == 0) << name << " still holds " << size << " bytes";
    }
    const auto copy = env.tmp() / "backup" / "OrvaneSession.sqlite";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(workspace, copy);
    EXPECT_TRUE(contains(storedTabAddresses(copy), handed)) << "a copy of the workspace file alone lacks it";
}

// A launch that cannot reach the running program over the desktop's bus (a
// bus of its own, another display, a home shared between machines) opens
// nothing of the profile beside it: it says that Orvane is running, and ends.
TEST_F(ApplicationProcessTest, ASecondProgramOnAProfileInUseOpensNothingOfIt) {
    if (ranOnPrivateBus())
        return;
    writePreferencesPastTheFirstRun();
    const auto folder = env.dataHome() / "Orvane";
    GPid primary = launch({});
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return nameHasOwner(ORVANE_APP_ID) && sessionRows(folder / "OrvaneSession.sqlite") > 0; }, 30));

    auto opensOfTheProfile = [&](GPid pid) {
        int count = 0;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
            std::error_code unreadable;
            const auto target = std::filesystem::read_symlink(entry.path(), unreadable).string();
            count += target.rfind(folder.string(), 0) == 0 && target.find(".sqlite") != std::string::npos;
        }
        return count;
    };
    GPid second = launch({closedPageAddress}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}});
    const std::string alert =
        "xdotool search --onlyvisible --name 'Orvane Is Already Running' >/dev/null 2>&1";
    const bool canSearch = std::system("command -v xdotool >/dev/null 2>&1") == 0;
    EXPECT_TRUE(runMainLoopUntil([&] { return !canSearch || std::system(alert.c_str()) == 0; }, 30))
        << "no word that Orvane is running";
    runMainLoopFor(1.0);
    EXPECT_EQ(opensOfTheProfile(second), 0);
    EXPECT_GT(opensOfTheProfile(primary), 0);
    kill(second, SIGTERM);
    EXPECT_EQ(waitForExit(second, 20), 0);

    kill(primary, SIGTERM);
    ASSERT_EQ(waitForExit(primary, 20), 0);
    // The lock went with the program: the next launch runs.
    primary = launch({});
    EXPECT_TRUE(runMainLoopUntil([&] { return opensOfTheProfile(primary) > 0; }, 30));
    kill(primary, SIGTERM);
    EXPECT_EQ(waitForExit(primary, 20), 0);
}

// Ctrl+C in the terminal it was started from, or closing that terminal, ends
// the program as a quit does: nothing its windows hold back is lost.
TEST_F(ApplicationProcessTest, InterruptedFromItsTerminalItQuitsWithEverythingWritten) {
    if (ranOnPrivateBus())
        return;
    const auto folder = env.dataHome() / "Orvane";
    for (const auto& [name, signal] : {std::pair{"Ctrl+C", SIGINT}, std::pair{"terminal closed", SIGHUP}}) {
        GPid primary = launch({});
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return nameHasOwner(ORVANE_APP_ID) && sessionRows(folder / "OrvaneSession.sqlite") > 0; },
            30))
            << name;
        kill(primary, signal);
        EXPECT_EQ(waitForExit(primary, 20), 0) << name;
        std::error_code missing;
        const auto size = std::filesystem::file_size(folder / "OrvaneSession.sqlite-wal", missing);
        EXPECT_TRUE(missing || size == 0) << name << ": the workspace's log still holds " << size << " bytes";
    }
}

// A site's sign-in lives in a cookie that it asks to be kept: it is still
// there when the program starts again.
TEST_F(ApplicationProcessTest, ACookieASiteKeepsOutlivesTheProgram) {
    if (ranOnPrivateBus())
        return;
    writePreferencesPastTheFirstRun();
    orvane::testing::LocalHttpServer server;
    server.route("/signin", [](const orvane::testing::LocalHttpServer::Request&) {
        orvane::testing::LocalHttpServer::Response response;
        // The image is asked for once the page, and so its cookie, has arrived.
        response.body = "<title>signed in</title><img src=/after>";
        response.headers["Set-Cookie"] = "signedin=yes; Max-Age=86400; Path=/";
        return response;
    });
    server.serve("/after", "", "image/png");
    server.serve("/account", "<title>account</title>");
    auto cookieOf = [&](const std::string& path) -> std::optional<std::string> {
        for (auto& request : server.requests())
            if (request.path == path)
                return request.headers["cookie"];
        return std::nullopt;
    };

    GPid first = launch({server.url("/signin")});
    ASSERT_TRUE(runMainLoopUntil([&] { return cookieOf("/after").has_value(); }, 30));
    EXPECT_EQ(cookieOf("/after"), "signedin=yes");
    runMainLoopFor(0.3);
    kill(first, SIGTERM);
    ASSERT_EQ(waitForExit(first, 20), 0);

    GPid second = launch({server.url("/account")});
    ASSERT_TRUE(runMainLoopUntil([&] { return cookieOf("/account").has_value(); }, 30));
    EXPECT_EQ(cookieOf("/account"), "signedin=yes") << "the site's sign-in ended with the program";
    EXPECT_EQ(server.requestCount("/signin"), 1) << "the sign-in page was loaded again";
    kill(second, SIGTERM);
    EXPECT_EQ(waitForExit(second, 20), 0);
}

namespace {

// The first window of the class that xdotool finds, or an empty text.
std::string windowOf(const std::string& search) {
    std::string found;
    if (FILE* pipe = popen(("xdotool search --onlyvisible " + search + " 2>/dev/null").c_str(), "r")) {
        char line[64] = {};
        if (fgets(line, sizeof line, pipe))
            found = line;
        pclose(pipe);
    }
    while (!found.empty() && (found.back() == '\n' || found.back() == ' '))
        found.pop_back();
    return found;
}

bool keysTo(const std::string& window, const std::string& keys) {
    return std::system(("xdotool windowfocus --sync " + window + " key --delay 60 " + keys).c_str()) == 0;
}

} // namespace

// With the start-up check on, a launch asks, and the desktop's defaults
// change only when the user says so; without an installed entry, saying yes
// installs it first.
TEST_F(ApplicationProcessTest, TheStartUpCheckAsksBeforeChangingTheDefaultBrowser) {
    if (ranOnPrivateBus())
        return;
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool";
    writeFile(env.dataHome() / "applications/other-browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Other Browser\nExec=/bin/true %U\n"
              "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    const std::string defaults = "[Default Applications]\nx-scheme-handler/http=other-browser.desktop\n"
                                 "x-scheme-handler/https=other-browser.desktop\n";
    const auto mimeapps = env.configHome() / "mimeapps.list";
    writeFile(mimeapps, defaults);
    writeFile(env.configHome() / "Orvane/preferences.json",
              preferencesWith(R"("Orvane.Settings.ZuvOption.CheckDefaultBrowser": true)"));
    const auto entry = env.dataHome() / "applications/app.orvane.Orvane.desktop";

    for (const char* answer : {"Escape", "Return"}) {
        SCOPED_TRACE(answer);
        GPid pid = launch({});
        std::string dialog;
        ASSERT_TRUE(
            runMainLoopUntil([&] { return !(dialog = windowOf("--name '^Default browser$'")).empty(); }, 30))
            << "no question at start-up";
        EXPECT_EQ(readFile(mimeapps), defaults) << "changed before the user answered";
        EXPECT_FALSE(std::filesystem::exists(entry));
        ASSERT_TRUE(keysTo(dialog, answer));
        if (std::string(answer) == "Escape") {
            ASSERT_TRUE(runMainLoopUntil([&] { return windowOf("--name '^Default browser$'").empty(); }, 10));
            runMainLoopFor(0.5);
            EXPECT_EQ(readFile(mimeapps), defaults) << "changed although the user said no";
        } else {
            EXPECT_TRUE(runMainLoopUntil(
                [&] {
                    const auto text = readFile(mimeapps);
                    return text.find("x-scheme-handler/http=app.orvane.Orvane.desktop") !=
                               std::string::npos &&
                           text.find("x-scheme-handler/https=app.orvane.Orvane.desktop") != std::string::npos;
                },
                15))
                << readFile(mimeapps);
            ASSERT_TRUE(std::filesystem::exists(entry));
            EXPECT_NE(readFile(entry).find(std::string("Exec=") + ORVANE_EXECUTABLE + " %U"),
                      std::string::npos)
                << readFile(entry);
        }
        kill(pid, SIGTERM);
        EXPECT_EQ(waitForExit(pid, 20), 0);
    }
}

// A tab closed a moment before the program is killed stays closed.
TEST_F(ApplicationProcessTest, ATabClosedJustBeforeACrashStaysClosed) {
    if (ranOnPrivateBus())
        return;
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool";
    writePreferencesPastTheFirstRun();
    orvane::testing::LocalHttpServer server;
    server.serve("/kept", "<title>kept</title>");
    server.serve("/closed", "<title>closed</title>");
    const auto workspace = env.dataHome() / "Orvane/OrvaneSession.sqlite";
    auto stored = [&](const std::string& address) {
        const auto all = storedTabAddresses(workspace);
        return std::find(all.begin(), all.end(), address) != all.end();
    };
    GPid primary = launch({server.url("/kept")});
    ASSERT_TRUE(
        runMainLoopUntil([&] { return nameHasOwner(ORVANE_APP_ID) && stored(server.url("/kept")); }, 30));
    EXPECT_EQ(waitForExit(launch({server.url("/closed")}), 20), 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return stored(server.url("/closed")); }, 10));
    runMainLoopFor(0.5);
    std::string window;
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !(window = windowOf("--class '^app\\.orvane\\.Orvane$'")).empty(); }, 10));
    ASSERT_TRUE(keysTo(window, "ctrl+w"));
    // Well within the autosave's wait.
    runMainLoopFor(0.1);
    kill(primary, SIGKILL);
    waitForExit(primary, 20);
    EXPECT_FALSE(stored(server.url("/closed"))) << "the closed tab would come back";
    EXPECT_TRUE(stored(server.url("/kept")));
}

namespace {

// An X server of its own with one small screen, as on a netbook.
class SmallScreen {
public:
    SmallScreen(const std::filesystem::path& folder, const std::string& size) {
        const auto number = folder / "display-number";
        std::filesystem::create_directories(folder);
        // The last screen's number would be read before the new server writes its own.
        std::filesystem::remove(number);
        const std::string command = "exec Xvfb -displayfd 3 -screen 0 " + size + "x24 -nolisten tcp 3>'" +
                                    number.string() + "' >/dev/null 2>&1";
        server_ = launchProgram({"-c", command}, {}, "/bin/sh");
        runMainLoopUntil(
            [&] {
                display_ = readFile(number);
                while (!display_.empty() && display_.back() == '\n')
                    display_.pop_back();
                return !display_.empty();
            },
            20);
        if (!display_.empty())
            display_ = ":" + display_;
    }
    ~SmallScreen() {
        kill(server_, SIGTERM);
        orvane::testing::waitForExit(server_, 10);
    }
    const std::string& display() const { return display_; }

    // The first visible window of the class and its size, or nothing.
    std::optional<std::pair<int, int>> windowSize(const std::string& windowClass) const {
        std::string output;
        const std::string command = "DISPLAY=" + display_ + " xdotool search --onlyvisible --class '" +
                                    windowClass + "' getwindowgeometry --shell 2>/dev/null";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[256];
            while (size_t read = fread(buffer, 1, sizeof buffer, pipe))
                output.append(buffer, read);
            pclose(pipe);
        }
        std::smatch width, height;
        if (!std::regex_search(output, width, std::regex("WIDTH=([0-9]+)")) ||
            !std::regex_search(output, height, std::regex("HEIGHT=([0-9]+)")))
            return std::nullopt;
        return std::pair{std::stoi(width[1]), std::stoi(height[1])};
    }

private:
    GPid server_ = 0;
    std::string display_;
};

} // namespace

// On a 1024 × 600 screen the whole window fits, the bar at the foot of the
// sidebar included, whether the window is new or its frame was saved on a
// larger monitor.
TEST_F(ApplicationProcessTest, TheWindowFitsASmallScreen) {
    if (ranOnPrivateBus())
        return;
    if (std::system("command -v xdotool >/dev/null 2>&1 && command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool and Xvfb";
    const std::string sceneID = "0D6B2C57-6E0F-4F3A-9B8E-2A51C0E7D1F4";
    struct Case {
        const char* what;
        std::string savedFrame;
    };
    for (const Case& test :
         {Case{"a new window", ""}, Case{"a frame saved on a larger monitor",
                                         std::string(", \"Orvane.BrowserWindow.") + sceneID +
                                             R"(": {"width": 1600, "height": 1000, "maximized": false})"}}) {
        SCOPED_TRACE(test.what);
        std::filesystem::remove_all(env.dataHome() / "Orvane");
        writeFile(env.configHome() / "Orvane/preferences.json",
                  preferencesWith(std::string(R"("Orvane.InitialOnboarding.Completed": true,
                      "Orvane.InitialOnboarding.TourCompleted": true, "Orvane.HasCompletedAccountChoice": true)") +
                                  test.savedFrame));
        if (!test.savedFrame.empty())
            WindowSceneRegistry(WindowSceneRegistry::standardFile())
                .record({{WindowSceneRegistry::windowAutosaveIDKey, sceneID}});
        SmallScreen screen(env.tmp() / "small-screen", "1024x600");
        ASSERT_FALSE(screen.display().empty()) << "no X server";
        GPid pid = launch({closedPageAddress}, {{"DISPLAY", screen.display()}});
        std::optional<std::pair<int, int>> size;
        const bool shown = runMainLoopUntil(
            [&] { return (size = screen.windowSize("^app\\.orvane\\.Orvane$")).has_value(); }, 30);
        // Let it settle at the size its contents ask for.
        runMainLoopFor(1.0);
        size = screen.windowSize("^app\\.orvane\\.Orvane$");
        kill(pid, SIGTERM);
        EXPECT_EQ(waitForExit(pid, 20), 0);
        ASSERT_TRUE(shown && size) << "no window";
        EXPECT_EQ(size->first, 1024);
        EXPECT_EQ(size->second, 600);
    }
}
