/*
 * Runs the update service and its updater against local HTTP servers, from reading a feed to
 * replacing the program file and asking for a relaunch. The fixture makes a signing key, points
 * the preferences at its server and at a temporary install prefix, and records log lines and
 * relaunches. A test publishes a feed, builds the service, then either advances the virtual
 * scheduler to trigger an automatic check or clicks with openAvailableUpdate. Results arrive
 * through the main loop, so each test runs it until a condition holds. Refusals are judged by what
 * stays unchanged: the program, the offer and the relaunch list.
 */
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "services/update/AppUpdateService.h"
#include "services/update/SoftwareUpdateFeed.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

using namespace orvane;
using namespace orvane::testing;
namespace fs = std::filesystem;

namespace {

// A server that takes connections and never answers them.
class SilentServer {
public:
    // The port is left at 0 so that the system picks a free one, and getsockname then reads it
    // back for url. Nothing here calls accept: the kernel completes connections into the backlog,
    // so a client connects at once and then waits for a reply that does not come.
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Bound to loopback only, so the server cannot be reached from other machines.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 8);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { close(fd_); }
    int fd() const { return fd_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A server that answers one request with `size` bytes and no length, as a
// stream does, then closes.
class UnannouncedBodyServer {
public:
    // The thread starts in the constructor's body, when listener_ and size_ are already
    // initialized. It serves a single connection and ends, so a second request to the same object
    // gets no answer.
    explicit UnannouncedBodyServer(std::size_t size) : listener_(), size_(size) {
        thread_ = std::thread([this] {
            // Blocks until a client connects or the destructor shuts the listener down; in the
            // latter case it fails and the thread returns.
            int connection = accept(listener_.fd(), nullptr, nullptr);
            if (connection < 0)
                return;
            char request[4096];
            (void)!read(connection, request, sizeof request);
            // Without a Content-Length the body ends only when the connection closes. A client
            // cannot refuse it by its header and has to count the bytes as they arrive.
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                     "Connection: close\r\n\r\n";
            (void)!write(connection, head.data(), head.size());
            const std::string chunk(64 * 1024, 'x');
            // The client is expected to hang up early. MSG_NOSIGNAL turns the write to a closed
            // connection into an error that ends the loop, where SIGPIPE would kill the test
            // process.
            for (std::size_t sent = 0; sent < size_; sent += chunk.size())
                if (send(connection, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0)
                    break;
            close(connection);
        });
    }
    ~UnannouncedBodyServer() {
        // Wakes an accept that is still waiting. Without it, join would hang whenever a test ends
        // before any client connected.
        shutdown(listener_.fd(), SHUT_RDWR);
        thread_.join();
    }
    std::string url(const std::string& path) const { return listener_.url(path); }

private:
    // Declared before the thread and so destroyed after it; the descriptor stays open for as long
    // as the thread may use it.
    SilentServer listener_;
    std::size_t size_;
    std::thread thread_;
};

// Holds both ends of an update: the releaser's key and feed, and the installed program with its
// preferences. The size limits are members that makeService's factory copies into the host, so a
// test has to change them before it builds a service.
class SoftwareUpdateTest : public EnvironmentTest {
protected:
    void SetUp() override {
        // sodium_init returns 1 if the library was already initialized, as happens from the second
        // test on in one process, so any value from 0 up is fine.
        ASSERT_GE(sodium_init(), 0);
        // A new pair for every test; only the public half goes into the preferences, as base64.
        crypto_sign_keypair(publicKey, secretKey);
        program = env.root() / "prefix" / "bin" / "orvane";
        writeFile(program, "old program");
        auto& prefs = Preferences::standard();
        prefs.setString(SoftwareUpdater::feedURLKey, server.url("/feed.json"));
        prefs.setString(SoftwareUpdater::publicKeyKey, base64Encode(Bytes(publicKey, publicKey + 32)));
        prefs.setString(SoftwareUpdater::installPrefixKey, (env.root() / "prefix").string());
        // The sink captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        Log::setSink(
            [this](Log::Level, const std::string&, const std::string& message) { logs.push_back(message); });
    }
    void TearDown() override { Log::setSink({}); }

    // A release's signature, as the README tells a releaser to make it.
    std::string sign(const std::string& version, const std::string& artifact) {
        // The signed message covers the version together with the artifact's bytes. A signature
        // made for one version therefore does not fit the same bytes offered under another.
        const Bytes message =
            SoftwareUpdateFeed::signedMessage(version, Bytes(artifact.begin(), artifact.end()));
        Bytes signature(crypto_sign_BYTES);
        crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secretKey);
        return base64Encode(signature);
    }

    // The artifact's address is relative, so version 2.0 is fetched from "/orvane-2.0" beside the
    // feed. The artifact itself is served separately by the test.
    void offer(const std::string& version, const std::string& signature) {
        nlohmann::json feed = {{"version", version}, {"url", "orvane-" + version}, {"signature", signature}};
        server.serve("/feed.json", feed.dump(), "application/json");
    }

    std::unique_ptr<AppUpdateService>
    makeService(std::chrono::seconds networkTimeLimit = std::chrono::seconds(60)) {
        AppUpdateService::Options options;
        options.makeUpdater = [this, networkTimeLimit](SoftwareUpdaterUserDriver& driver) {
            // The running version is "1.0", which each offered version is compared with. The
            // relaunch callback only records the path and reports success, so the test process is
            // not replaced.
            SoftwareUpdater::Host host{"1.0", scheduler,
                                       [this](const fs::path& path) -> tl::expected<void, std::string> {
                                           relaunched.push_back(path);
                                           return {};
                                       }};
            host.networkTimeLimit = networkTimeLimit;
            host.artifactSizeLimit = artifactSizeLimit;
            host.feedSizeLimit = feedSizeLimit;
            return std::make_unique<SoftwareUpdater>(driver, Preferences::standard(), host);
        };
        return std::make_unique<AppUpdateService>(std::move(options));
    }

    // Searches for part of a line, because the messages carry a prefix and details around the text
    // a test looks for.
    bool logged(const std::string& text) const {
        for (const auto& line : logs)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    LocalHttpServer server;
    // Defaults of 1 GiB for the artifact and 1 MiB for the feed, far above what the ordinary tests
    // send.
    std::uint64_t artifactSizeLimit = std::uint64_t{1} << 30;
    std::uint64_t feedSizeLimit = std::uint64_t{1} << 20;
    // Time for scheduled checks moves when a test calls advance, so waits of a whole check
    // interval cost nothing. Network limits still run in real time.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    fs::path program;
    std::vector<fs::path> relaunched;
    std::vector<std::string> logs;
};

// The feed's "1.0.0" equals the running "1.0", because missing parts count as zero. The click must
// then end without an offer and without requesting the artifact.
TEST_F(SoftwareUpdateTest, NoUpdateClearsTheInstallingStateAndOffersNothing) {
    offer("1.0.0", sign("1.0.0", "whatever"));
    auto service = makeService();
    EXPECT_TRUE(service->automaticUpdatesEnabled()); // permission granted on first start
    EXPECT_TRUE(Preferences::standard().boolValue(SoftwareUpdater::automaticChecksKey, false));

    service->openAvailableUpdate();
    // The state is set by the click itself, before the feed has been fetched, and is cleared once
    // the check finds nothing.
    EXPECT_TRUE(service->isInstallingUpdate());
    ASSERT_TRUE(runMainLoopUntil([&] { return !service->isInstallingUpdate(); }));
    EXPECT_FALSE(service->availableUpdate());
    EXPECT_EQ(server.requestCount("/orvane-1.0.0"), 0);
    EXPECT_EQ(readFile(program), "old program");
}

// Follows the normal path: a scheduled check finds 2.0, a later one replaces it with 2.1, and a
// click downloads, verifies, installs and asks for a relaunch.
TEST_F(SoftwareUpdateTest, OfferedUpdateIsInstalledAndRelaunchedOnClick) {
    const std::string artifact = "new program 2.0";
    server.serve("/orvane-2.0", artifact, "application/octet-stream");
    offer("2.0", sign("2.0", artifact));
    auto service = makeService();

    scheduler->advance(SoftwareUpdater::firstCheckDelay);
    EXPECT_EQ(scheduler->pendingCount(), 1u) << "one automatic check at a time";
    ASSERT_TRUE(runMainLoopUntil([&] { return service->availableUpdate().has_value(); }));
    EXPECT_EQ(service->availableUpdate()->version, "2.0");
    EXPECT_FALSE(service->isInstallingUpdate());
    EXPECT_EQ(server.requestCount("/orvane-2.0"), 0); // nothing downloaded before the click

    // A later check offers a newer release: it replaces the first offer, whose reply goes unanswered.
    const std::string newer = "new program 2.1";
    server.serve("/orvane-2.1", newer, "application/octet-stream");
    offer("2.1", sign("2.1", newer));
    scheduler->advance(SoftwareUpdater::checkInterval);
    // Comparing with the exact version matters, since an offer for 2.0 is already present and
    // has_value would be true at once.
    ASSERT_TRUE(runMainLoopUntil([&] { return service->availableUpdate() == AppUpdate{"2.1"}; }));

    service->openAvailableUpdate();
    service->openAvailableUpdate(); // a second click while installing is ignored
    ASSERT_TRUE(runMainLoopUntil([&] { return !relaunched.empty(); }));
    EXPECT_EQ(relaunched, std::vector<fs::path>{program});
    EXPECT_EQ(readFile(program), newer);
    // The downloaded bytes carry no file mode, so the owner's execute bit has to be set for the
    // relaunch to work.
    EXPECT_TRUE((fs::status(program).permissions() & fs::perms::owner_exec) != fs::perms::none);
    EXPECT_EQ(server.requestCount("/orvane-2.0"), 0);
    // Exactly one request shows that the second click did not start another download.
    EXPECT_EQ(server.requestCount("/orvane-2.1"), 1);
    // After success the installing state stays on, because a relaunch has been requested; the
    // failure tests expect it to be cleared.
    EXPECT_TRUE(service->isInstallingUpdate());
    EXPECT_EQ(Preferences::standard().string(SoftwareUpdater::relaunchedVersionKey), "2.1");
}

// Each case breaks one condition of an install. All must end alike: the failure is logged, the
// offer stays, nothing is relaunched and the program's directory holds what it held before.
TEST_F(SoftwareUpdateTest, RefusedUpdatesReplaceNothing) {
    const std::string artifact = "new program 2.0";
    struct Case {
        const char* name;
        bool serveArtifact;
        std::string signedVersion;
        std::string signedArtifact;
        bool installed;
        std::string logText;
    } cases[] = {
        {"download failure", false, "2.0", artifact, true, "The update could not be downloaded."},
        {"tampered artifact", true, "2.0", "a different program", true,
         "signature is not valid, so it was not installed"},
        // An older release's artifact with its valid signature, offered as 2.0.
        {"older release under a newer version", true, "1.5", artifact, true,
         "signature is not valid, so it was not installed"},
        {"no user-local install", true, "2.0", artifact, false, "no user-local installation of Orvane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        relaunched.clear();
        std::error_code ec;
        // Each case starts without a bin directory, which also removes the program written by
        // SetUp or by the case before.
        fs::remove_all(program.parent_path(), ec);
        if (c.installed)
            writeFile(program, "old program");
        server.serve("/orvane-2.0", c.serveArtifact ? artifact : "gone", "application/octet-stream",
                     c.serveArtifact ? 200 : 404);
        // The feed says 2.0 in every case, while the signature is made from the case's own values.
        // In the 1.5 case the bytes match and only the version differs, which must be enough to
        // refuse it.
        offer("2.0", sign(c.signedVersion, c.signedArtifact));
        auto service = makeService();

        // No check has run yet, so this one click looks for the update and goes on to install it.
        service->openAvailableUpdate();
        ASSERT_TRUE(runMainLoopUntil([&] { return !service->isInstallingUpdate(); }));
        EXPECT_TRUE(logged(std::string(SoftwareUpdater::frameworkName) + " update failed: ")) << logs.size();
        EXPECT_TRUE(logged(c.logText));
        EXPECT_EQ(service->availableUpdate(),
                  AppUpdate{"2.0"}); // the offer stays, the card can be clicked again
        EXPECT_TRUE(relaunched.empty());
        if (c.installed)
            EXPECT_EQ(readFile(program), "old program");
        else
            EXPECT_FALSE(fs::exists(program));
        // The installed program is the only entry allowed. A temporary download left beside it
        // would make the count 2, or 1 where nothing was installed.
        std::size_t files = 0;
        if (fs::exists(program.parent_path()))
            files = std::distance(fs::directory_iterator(program.parent_path()), fs::directory_iterator());
        EXPECT_EQ(files, c.installed ? 1u : 0u) << "nothing staged is left behind";
    }
}

// Tries silence at both stages, the feed and then the artifact. In each the time limit has to end
// the wait and leave the service usable.
TEST_F(SoftwareUpdateTest, AServerThatNeverAnswersEndsTheCheckOrTheInstall) {
    SilentServer silent;
    const std::string artifact = "new program 2.0";
    server.serve("/orvane-2.0", artifact, "application/octet-stream");

    // A feed that never answers: the check gives up, and the next one runs.
    Preferences::standard().setString(SoftwareUpdater::feedURLKey, silent.url("/feed.json"));
    offer("2.0", sign("2.0", artifact));
    // One second in place of the usual sixty, since this wait passes in real time.
    auto service = makeService(std::chrono::seconds(1));
    scheduler->advance(SoftwareUpdater::firstCheckDelay);
    ASSERT_TRUE(runMainLoopUntil([&] { return logged("The update feed could not be loaded."); }));
    // The same service is kept while the address changes, so the next check has to read the
    // preference again. The offer was already waiting on the working server.
    Preferences::standard().setString(SoftwareUpdater::feedURLKey, server.url("/feed.json"));
    scheduler->advance(SoftwareUpdater::checkInterval);
    ASSERT_TRUE(runMainLoopUntil([&] { return service->availableUpdate().has_value(); }));

    // A download that never answers: the card comes back and can be clicked again.
    nlohmann::json feed = {
        {"version", "2.0"}, {"url", silent.url("/orvane-2.0")}, {"signature", sign("2.0", artifact)}};
    // The feed now comes from the working server but names an absolute artifact address on the
    // silent one, so only the download stalls.
    server.serve("/feed.json", feed.dump(), "application/json");
    service = makeService(std::chrono::seconds(1));
    service->openAvailableUpdate();
    EXPECT_TRUE(service->isInstallingUpdate());
    ASSERT_TRUE(runMainLoopUntil([&] { return !service->isInstallingUpdate(); }));
    EXPECT_TRUE(logged("The update could not be downloaded."));
    EXPECT_EQ(service->availableUpdate(), AppUpdate{"2.0"});
    EXPECT_EQ(readFile(program), "old program");
    EXPECT_TRUE(relaunched.empty());
}

// A server sending without end filled the memory until the program was killed.
TEST_F(SoftwareUpdateTest, DownloadsLargerThanTheirLimitAreRefused) {
    // Set before the first makeService. The log texts below show these values in bytes: 16384 for
    // the feed and 1048576 for the artifact.
    feedSizeLimit = 16 * 1024;
    artifactSizeLimit = 1024 * 1024;
    const std::string artifact = "new program 2.0";
    const std::string signature = sign("2.0", artifact);

    {
        SCOPED_TRACE("a feed larger than a feed can be");
        // The entry is valid apart from its size: the notes alone take 32 KiB, twice the feed
        // limit, so size is the only reason to refuse it.
        nlohmann::json feed = {{"version", "2.0"},
                               {"url", "orvane-2.0"},
                               {"signature", signature},
                               {"notes", std::string(32 * 1024, 'n')}};
        server.serve("/feed.json", feed.dump(), "application/json");
        auto service = makeService();
        scheduler->advance(SoftwareUpdater::firstCheckDelay);
        ASSERT_TRUE(runMainLoopUntil([&] { return logged("The update feed could not be loaded."); }));
        EXPECT_TRUE(logged("larger than 16384 bytes"));
        EXPECT_FALSE(service->availableUpdate().has_value());
    }

    // Offers 64 MiB against a limit of 1 MiB, so the download has to stop long before the body
    // ends. It answers one connection, which the first case uses up.
    UnannouncedBodyServer endless(64 * 1024 * 1024);
    struct Case {
        const char* name;
        std::string url;
        // An optional size stated by the feed, which tightens the general limit. The artifact has
        // 15 bytes and the second case states 11, so the download is refused although it is far
        // below 1 MiB.
        std::optional<std::uint64_t> length;
        std::string logText;
    } cases[] = {
        {"a stream past the limit", endless.url("/orvane-2.0"), std::nullopt, "larger than 1048576 bytes"},
        {"more than the feed's length", server.url("/orvane-2.0"), artifact.size() - 4,
         "larger than " + std::to_string(artifact.size() - 4) + " bytes"},
    };
    server.serve("/orvane-2.0", artifact, "application/octet-stream");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        nlohmann::json feed = {{"version", "2.0"}, {"url", c.url}, {"signature", signature}};
        if (c.length)
            feed["length"] = *c.length;
        server.serve("/feed.json", feed.dump(), "application/json");
        auto service = makeService();
        service->openAvailableUpdate();
        ASSERT_TRUE(runMainLoopUntil([&] { return !service->isInstallingUpdate(); }));
        EXPECT_TRUE(logged("The update could not be downloaded."));
        EXPECT_TRUE(logged(c.logText));
        // Refusing the download does not withdraw the offer, so the user can try again.
        EXPECT_EQ(service->availableUpdate(), AppUpdate{"2.0"});
        EXPECT_EQ(readFile(program), "old program");
        EXPECT_TRUE(relaunched.empty());
    }
}

// Without a public key the updater must not start. A click still has to finish, or the card would
// show an installation forever, and it must not contact the feed.
TEST_F(SoftwareUpdateTest, MissingSettingsAreLoggedAndNoCheckHappens) {
    Preferences::standard().remove(SoftwareUpdater::publicKeyKey);
    auto service = makeService();
    EXPECT_TRUE(logged("Orvane Software Update updater failed to start: No update signing key is set."));

    service->openAvailableUpdate();
    ASSERT_TRUE(runMainLoopUntil([&] { return !service->isInstallingUpdate(); }));
    EXPECT_EQ(server.requestCount("/feed.json"), 0);
}

// In test mode the offer comes from the option alone, so interface tests need neither network nor
// updater. Both a given and a missing version are tried.
TEST_F(SoftwareUpdateTest, TestModeOffersTheVersionFromTheEnvironmentOnly) {
    for (std::optional<std::string> version :
         {std::optional<std::string>("2.0"), std::optional<std::string>()}) {
        AppUpdateService::Options options;
        options.isUITesting = true;
        options.uiTestingUpdateVersion = version;
        // Reaching this factory is itself the failure; the null result only satisfies the return
        // type.
        options.makeUpdater = [](SoftwareUpdaterUserDriver&) -> std::unique_ptr<SoftwareUpdater> {
            ADD_FAILURE() << "no updater in test mode";
            return nullptr;
        };
        AppUpdateService service(std::move(options));
        EXPECT_EQ(service.availableUpdate().has_value(), version.has_value());
        EXPECT_FALSE(service.isUpdaterActive());

        service.openAvailableUpdate();
        EXPECT_TRUE(service.isInstallingUpdate()); // for good: nothing will clear it
        // The setting has to be switchable even though no updater exists to receive it.
        service.setAutomaticUpdatesEnabled(false);
        EXPECT_FALSE(service.automaticUpdatesEnabled());
    }
    EXPECT_EQ(server.requestCount("/feed.json"), 0);
}

// Parts are compared as numbers, so 1.10 is above 1.9 although it sorts lower as text. Missing
// parts count as zero, making 1.3 equal to 1.3.0, and a part without digits such as "beta" also
// counts as zero.
TEST(SoftwareUpdateFeed, VersionOrder) {
    struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.3", "1.3.0", 0}, {"1.10", "1.9", 1}, {"2.0", "10.0", -1}, {"1.0", "1.0.1", -1}, {"beta", "0", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SoftwareUpdateFeed::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

// The last path component of the feed's address is replaced by the relative one, as usual for
// URLs. "AAAA" is valid base64 but no real signature: parsing checks the encoding, and the
// signature is verified when an update is installed.
TEST(SoftwareUpdateFeed, RelativeArtifactAddressesResolveAgainstTheFeed) {
    auto feedURL = *Url::parse("https://updates.example/channel/feed.json");
    auto item =
        SoftwareUpdateFeed::parse(R"({"version":"2.0","url":"orvane-2.0","signature":"AAAA"})", feedURL);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->artifactURL.absoluteString(), "https://updates.example/channel/orvane-2.0");

    // In order: not an object, cut-off JSON, no version, no address, a file address, a signature
    // that is not base64, and a version containing a line break. All give the same error code.
    for (const char* bad :
         {"[]", "{", R"({"url":"x","signature":"AAAA"})", R"({"version":"2","signature":"AAAA"})",
          R"({"version":"2","url":"file:///etc/passwd","signature":"AAAA"})",
          R"({"version":"2","url":"x","signature":"not base64!"})",
          R"({"version":"2\n0","url":"x","signature":"AAAA"})"}) {
        auto parsed = SoftwareUpdateFeed::parse(bad, feedURL);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_EQ(parsed.error().code, SoftwareUpdateError::Code::malformedFeed);
    }
}

} // namespace
