#include "models/Url.h"
#include "models/Uuid.h"
#include "platform/Bytes.h"
#include "platform/DetachedTask.h"
#include "platform/FreeMemory.h"
#include "platform/Localization.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/Scheduler.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>

using namespace orvane;
using orvane::testing::EnvironmentTest;

TEST(UuidTest, TextIsUpperCaseAndRoundTrips) {
    auto id = Uuid::random();
    auto text = id.string();
    EXPECT_EQ(text.size(), 36u);
    EXPECT_EQ(text, [&] {
        std::string t = text;
        for (auto& c : t)
            c = static_cast<char>(toupper(c));
        return t;
    }());
    EXPECT_EQ(Uuid::parse(text), id);
    EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->string(),
              "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    for (auto bad :
         {"", "not-a-uuid", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

// A translation may move or repeat placeholders; what a page supplies (a host,
// a file name) is inserted as it stands, never read for placeholders again.
TEST(LocalizationTest, FormatTextFillsNamedPlaceholders) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"{host} says:", "evil.test says:"},
        {"Auf {host} steht: {host}", "Auf evil.test steht: evil.test"},
        {"{what} for {host}", "{host} for evil.test"},
        {"no placeholders", "no placeholders"},
        {"{unknown} and {} stay, {host} fills", "{unknown} and {} stay, evil.test fills"},
        {"braces { open {host}", "braces { open evil.test"},
        {"unclosed {host", "unclosed {host"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatText(c.text, {{"host", "evil.test"}, {"what", "{host}"}}), c.expected) << c.text;
    // Without a catalogue the English sentence is the text.
    EXPECT_EQ(tr("{host} wants to use your camera", {{"host", "a.test"}}), "a.test wants to use your camera");
}

TEST(UrlTest, SplitsParts) {
    auto url = Url::parse("https://User@Example.COM:8443/a%20b/c?q=1#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "Example.COM");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a%20b/c");
    EXPECT_EQ(url->query(), "q=1");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->lastPathComponent(), "c");
    auto v6 = Url::parse("http://[::1]:3000/");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host(), "::1");
    EXPECT_FALSE(Url::parse("not a url"));
    EXPECT_FALSE(Url::parse("relative/path"));
    EXPECT_EQ(Url::fileURL("/tmp/a b.html").filePath(), "/tmp/a b.html");
}

TEST(UrlTest, WithoutUserInfoDropsOnlyTheUserAndPassword) {
    struct Case {
        const char* address;
        const char* expected;
    };
    const Case cases[] = {
        {"http://alice:s3cret@127.0.0.1:8080/two?q=1#f", "http://127.0.0.1:8080/two?q=1#f"},
        {"HTTPS://alice@Example.com", "HTTPS://Example.com"},
        {"http://a%40b:p%3Ass@[::1]:80/x?at=@#@", "http://[::1]:80/x?at=@#@"},
        {"ftp://user:pw@host/file@name", "ftp://host/file@name"},
        // Nothing to drop: an "@" outside the authority stays.
        {"http://host/a@b?c=@", "http://host/a@b?c=@"},
        {"mailto:alice@example.com", "mailto:alice@example.com"},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.address);
        ASSERT_TRUE(url) << c.address;
        const Url stripped = url->withoutUserInfo();
        EXPECT_EQ(stripped.absoluteString(), c.expected) << c.address;
        EXPECT_EQ(stripped.host(), url->host()) << c.address;
        if (url->host())
            EXPECT_FALSE(stripped.user()) << c.address;
    }
}

TEST(BytesTest, Base64RejectsBadText) {
    Bytes bytes{0, 1, 2, 250};
    EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
    EXPECT_FALSE(base64Decode("abc"));
    EXPECT_FALSE(base64Decode("ab!d"));
}

TEST_F(EnvironmentTest, PathsFollowTheEnvironment) {
    EXPECT_EQ(Paths::applicationSupportDirectory(), env.dataHome() / "Orvane");
    EXPECT_EQ(Paths::downloadsDirectory(), env.home() / "Downloads");
    orvane::testing::writeFile(env.configHome() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    EXPECT_EQ(Paths::downloadsDirectory(), env.home() / "Fetched");
}

TEST_F(EnvironmentTest, PreferencesAreTypedAndPersist) {
    auto& prefs = Preferences::standard();
    std::vector<std::string> changes;
    prefs.signalChanged().connect([&](const std::string& key) { changes.push_back(key); });
    prefs.setBool("Orvane.Flag", true);
    prefs.setString("Orvane.Text", "x");
    prefs.setData("Orvane.Blob", Bytes{1, 2});
    EXPECT_TRUE(prefs.boolValue("Orvane.Flag", false));
    // A value of another type reads as absent.
    EXPECT_TRUE(prefs.boolValue("Orvane.Text", true));
    EXPECT_FALSE(prefs.string("Orvane.Flag"));
    EXPECT_FALSE(prefs.string("Orvane.Blob"));
    EXPECT_EQ(changes, (std::vector<std::string>{"Orvane.Flag", "Orvane.Text", "Orvane.Blob"}));

    Preferences reread(prefs.file());
    EXPECT_EQ(reread.boolean("Orvane.Flag"), true);
    EXPECT_EQ(reread.data("Orvane.Blob"), (Bytes{1, 2}));
    reread.remove("Orvane.Flag");
    EXPECT_FALSE(Preferences(prefs.file()).contains("Orvane.Flag"));
}

// Services made over the preferences of an earlier test may still read them
// (an update check due a minute after they were made).
TEST_F(EnvironmentTest, PreferencesStartedAfreshLeaveTheEarlierOnesReadable) {
    auto& earlier = Preferences::standard();
    earlier.setString("Orvane.Text", "earlier");
    Preferences::resetStandard();
    auto& now = Preferences::standard();
    EXPECT_NE(&now, &earlier);
    EXPECT_EQ(earlier.string("Orvane.Text"), "earlier");
    now.setString("Orvane.Text", "now");
    EXPECT_EQ(earlier.string("Orvane.Text"), "earlier");
}

// Every file kept aside beside the preferences file, with its contents.
std::map<std::string, std::string> keptPreferenceFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("preferences-damaged-", 0) == 0)
            kept[entry.path().filename().string()] = orvane::testing::readFile(entry.path());
    return kept;
}

TEST_F(EnvironmentTest, DamagedPreferencesAreKeptAsideAndReadEmpty) {
    const auto folder = env.configHome() / "Orvane";
    const auto file = folder / "preferences.json";
    // Nested far too deep for a preferences value, inside a valid object.
    const std::string deep = "{\"Orvane.Deep\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
    // Deep, but within what a stored value may hold.
    const std::string nested = "{\"Orvane.Nested\": " + std::string(100, '[') + std::string(100, ']') + "}";
    struct Case {
        const char* name;
        std::string contents;
    } cases[] = {{"nested 200000 deep", deep}, {"malformed", "{not json"}, {"not an object", "[1, 2]"}};
    std::set<std::string> keptContents;
    for (const auto& c : cases) {
        orvane::testing::writeFile(file, c.contents);
        Preferences prefs(file);
        EXPECT_FALSE(prefs.contains("Orvane.Deep")) << c.name;
        EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
        keptContents.insert(c.contents);
        // Each damaged file is kept, never replacing one kept before it.
        std::set<std::string> kept;
        for (const auto& [name, contents] : keptPreferenceFiles(folder))
            kept.insert(contents);
        EXPECT_EQ(kept, keptContents) << c.name;
        // Defaults are written out as a fresh file.
        prefs.setBool("Orvane.Flag", true);
        EXPECT_EQ(Preferences(file).boolean("Orvane.Flag"), true) << c.name;
        std::filesystem::remove(file);
    }
    EXPECT_EQ(keptPreferenceFiles(folder).size(), 3u);

    orvane::testing::writeFile(file, nested);
    EXPECT_TRUE(Preferences(file).array("Orvane.Nested"));
    EXPECT_EQ(keptPreferenceFiles(folder).size(), 3u);
}

TEST(SchedulerTest, VirtualTimeRunsDueCallbacksInOrderAndHonoursCancel) {
    VirtualScheduler scheduler;
    std::vector<int> ran;
    scheduler.schedule(Seconds(0.3), [&] { ran.push_back(3); });
    auto cancelled = scheduler.schedule(Seconds(0.1), [&] { ran.push_back(1); });
    scheduler.schedule(Seconds(0.2), [&] {
        ran.push_back(2);
        scheduler.schedule(Seconds(0.05), [&] { ran.push_back(25); });
    });
    cancelled.cancel();
    scheduler.advance(Seconds(0.25));
    EXPECT_EQ(ran, (std::vector<int>{2, 25}));
    scheduler.advance(Seconds(0.05));
    EXPECT_EQ(ran, (std::vector<int>{2, 25, 3}));
    EXPECT_FALSE(cancelled.isPending());
}

TEST(NotificationCenterTest, DeliversByName) {
    auto& center = NotificationCenter::defaultCenter();
    int seen = 0;
    auto connection =
        center.observe("Orvane.Test", [&](const Notification& n) { seen += n.userInfo.get<int>(); });
    center.post("Orvane.Test", 2);
    center.post("Orvane.Other", 5);
    connection.disconnect();
    center.post("Orvane.Test", 2);
    EXPECT_EQ(seen, 2);
}

TEST(NotificationCenterTest, MainLoopPostsWaitForTheLoopEvenWhenNoneRuns) {
    auto& center = NotificationCenter::defaultCenter();
    std::thread::id deliveredOn;
    auto connection = center.observe("Orvane.TestLater",
                                     [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread worker([&] { center.postOnMainLoop("Orvane.TestLater"); });
    worker.join();
    EXPECT_EQ(deliveredOn, std::thread::id());
    EXPECT_TRUE(orvane::testing::runMainLoopUntil([&] { return deliveredOn != std::thread::id(); }, 5));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    connection.disconnect();
}

namespace {
// The process's resident pages, in KiB.
long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
} // namespace

// Freed small blocks stay resident in the allocator's bins until handed back;
// the last block keeps the heap's top in use, so only a trim can return them.
TEST(FreeMemoryTest, FreedHeapPagesLeaveTheProcess) {
    std::vector<char*> blocks;
    for (int i = 0; i < 64 * 1024; ++i) {
        blocks.push_back(new char[1000]);
        std::fill_n(blocks.back(), 1000, char(i));
    }
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i)
        delete[] blocks[i];
    const long before = residentKiB();
    releaseFreeHeapMemory();
    const long after = residentKiB();
    delete[] blocks.back();
    EXPECT_GT(before - after, 32 * 1024) << before << " KiB resident before, " << after << " after";
}

// The exit waits for a worker still running and for queued writes, and drops
// reads no one will take; each case in a process of its own, since the exit
// is once a process.
TEST(DetachedTaskDeathTest, TheExitWaitsForRunningWorkAndQueuedWrites) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto exitAfterWork = [] {
        using namespace std::chrono_literals;
        static std::atomic<bool> readEnded = false, writeRan = false, laterReadRan = false;
        std::atomic<bool> readStarted = false;
        DetachedTask::run(TaskPriority::userInitiated, [&readStarted] {
            readStarted = true;
            std::this_thread::sleep_for(300ms);
            readEnded = true;
        });
        while (!readStarted)
            std::this_thread::sleep_for(1ms);
        // One thread for utility work: the second write waits behind the first.
        DetachedTask::run(TaskPriority::utility, [] { std::this_thread::sleep_for(200ms); });
        DetachedTask::run(TaskPriority::utility, [] { writeRan = true; });
        // Four read workers: a fifth read waits, and is dropped at the exit.
        for (int i = 0; i < 3; ++i)
            DetachedTask::run(TaskPriority::userInitiated, [] { std::this_thread::sleep_for(400ms); });
        DetachedTask::run(TaskPriority::userInitiated, [] { laterReadRan = true; });
        const bool finished = DetachedTask::finishBeforeExit(5s);
        std::fprintf(stderr, "finished=%d read=%d write=%d later=%d\n", int(finished), int(readEnded.load()),
                     int(writeRan.load()), int(laterReadRan.load()));
        std::_Exit(0);
    };
    EXPECT_EXIT(exitAfterWork(), ::testing::ExitedWithCode(0), "finished=1 read=1 write=1 later=0");
}
