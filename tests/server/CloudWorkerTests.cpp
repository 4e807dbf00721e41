#include "CloudOptions.h"
#include "CloudService.h"
#include "SqliteCloudStorage.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <sched.h>

#include <memory>
#include <string>

using namespace orvane::cloud;
using namespace orvane::testing;

namespace {

// Where each of the server's messages was let go in the end.
struct MessageEnds {
    GThread* mainThread = g_thread_self();
    int started = 0;
    int ended = 0;
    int endedOffTheMainLoop = 0;
};

gboolean messageStarted(GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
    auto* ends = static_cast<MessageEnds*>(data);
    auto* message = g_value_get_object(&values[1]);
    ++ends->started;
    g_object_weak_ref(
        G_OBJECT(message),
        +[](gpointer data, GObject*) {
            auto* ends = static_cast<MessageEnds*>(data);
            ++ends->ended;
            if (g_thread_self() != ends->mainThread)
                ++ends->endedOffTheMainLoop;
        },
        ends);
    return TRUE;
}

// The real store, slow to say it can be reached, so calls wait on the
// workers long enough for their clients to go away.
class SlowStorage final : public CloudStorage {
public:
    explicit SlowStorage(const std::filesystem::path& file) : real_(file) {}
    void checkReachable() override {
        g_usleep(10 * 1000);
        real_.checkReachable();
    }
    void createUser(const CloudUserRecord& user, UnixTime now) override { real_.createUser(user, now); }
    void createSession(const std::string& tokenHash, const std::string& userId, UnixTime now) override {
        real_.createSession(tokenHash, userId, now);
    }
    std::optional<CloudUserRecord> sessionUser(const std::string& tokenHash, UnixTime now) override {
        return real_.sessionUser(tokenHash, now);
    }
    bool deleteSession(const std::string& tokenHash) override { return real_.deleteSession(tokenHash); }
    void createIntent(const SignInIntentRecord& intent) override { real_.createIntent(intent); }
    std::optional<SignInIntentRecord> intent(const std::string& state) override {
        return real_.intent(state);
    }
    int takeIntentTry(const std::string& state, int limit) override {
        return real_.takeIntentTry(state, limit);
    }
    void deleteIntent(const std::string& state) override { real_.deleteIntent(state); }
    std::optional<CloudAccountRecord> account(const std::string& name) override {
        return real_.account(name);
    }
    std::optional<std::string> accountName(const std::string& userId) override {
        return real_.accountName(userId);
    }
    bool createAccount(const CloudAccountRecord& account, AccountOwner owner, UnixTime now) override {
        return real_.createAccount(account, owner, now);
    }
    std::optional<int> takeAccountTry(const std::string& name, UnixTime now, int limit,
                                      UnixTime lockedUntil) override {
        return real_.takeAccountTry(name, now, limit, lockedUntil);
    }
    void clearAccountTries(const std::string& name) override { real_.clearAccountTries(name); }
    void createCode(const std::string& codeHash, const SignInCodeRecord& code) override {
        real_.createCode(codeHash, code);
    }
    std::optional<std::string> exchangeCode(const std::string& codeHash, const std::string& newTokenHash,
                                            UnixTime now) override {
        return real_.exchangeCode(codeHash, newTokenHash, now);
    }
    bool saveRun(const AgentRunRecord& run) override { return real_.saveRun(run); }
    std::optional<AgentRunRecord> run(const std::string& runID) override { return real_.run(runID); }
    void purgeExpired(UnixTime now) override { real_.purgeExpired(now); }

private:
    SqliteCloudStorage real_;
};

// Keeps every thread made meanwhile on one CPU, as on a loaded machine, where
// a worker that wakes the main loop is often set aside until the loop is done.
class OneCpu {
public:
    OneCpu() {
        sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCpu() { sched_setaffinity(0, sizeof before_, &before_); }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;

private:
    cpu_set_t before_;
};

} // namespace

// libsoup's messages belong to the main loop: a storage worker that held the
// last hold on one ended it on its own thread, beside the main loop's work.
TEST(CloudWorkers, MessagesAnsweredByWorkersEndOnTheMainLoop) {
    TestEnvironment environment;
    OneCpu oneCpu;
    // Owned throughout, as the service's own loop owns it: workers never run
    // the main loop's work themselves.
    ASSERT_TRUE(g_main_context_acquire(nullptr));
    MessageEnds ends;
    {
        CloudOptions options;
        options.listenHost = "127.0.0.1";
        options.listenPort = 0;
        options.dataFolder = environment.root();
        options.storageWorkers = 4;
        options.signInsPerMinute = 0;
        auto file = options.dataFolder / "orvane-cloud.sqlite";
        CloudService service(options, [file] { return std::make_unique<SlowStorage>(file); });
        auto url = service.listen();
        ASSERT_TRUE(url) << url.error();
        guint started = g_signal_lookup("request-started", SOUP_TYPE_SERVER);
        gulong hook = g_signal_add_emission_hook(started, 0, &messageStarted, &ends, nullptr);

        SoupSession* session =
            soup_session_new_with_options("max-conns", 64, "max-conns-per-host", 64, nullptr);
        struct Wave {
            int calls = 0;
            int back = 0;
            int answered = 0;
        };
        auto send = [&](Wave& wave, GCancellable* cancellable) {
            ++wave.calls;
            bool health = wave.calls % 2 == 0;
            SoupMessage* message = soup_message_new(
                health ? "GET" : "POST", (*url + (health ? "/health" : "/auth/sign-in/anonymous")).c_str());
            if (!health) {
                GBytes* body = g_bytes_new_static("{}", 2);
                soup_message_set_request_body_from_bytes(message, "application/json", body);
                g_bytes_unref(body);
            }
            soup_session_send_and_read_async(
                session, message, G_PRIORITY_DEFAULT, cancellable,
                +[](GObject* source, GAsyncResult* result, gpointer data) {
                    auto* wave = static_cast<Wave*>(data);
                    GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
                    SoupMessage* message =
                        soup_session_get_async_result_message(SOUP_SESSION(source), result);
                    ++wave->back;
                    if (bytes && soup_message_get_status(message) == SOUP_STATUS_OK)
                        ++wave->answered;
                    if (bytes)
                        g_bytes_unref(bytes);
                },
                &wave);
            g_object_unref(message);
        };
        // Clients that go away while their calls wait on the workers, so the
        // server is done with those messages before the workers are.
        for (int round = 0; round < 8; ++round) {
            Wave wave;
            GCancellable* goneAway = g_cancellable_new();
            int before = ends.started;
            for (int i = 0; i < 64; ++i)
                send(wave, goneAway);
            runMainLoopUntil([&] { return ends.started - before == 64; }, 10);
            g_cancellable_cancel(goneAway);
            EXPECT_TRUE(runMainLoopUntil([&] { return wave.back == wave.calls; }, 30));
            g_object_unref(goneAway);
        }
        // The service answers on as before.
        Wave last;
        for (int i = 0; i < 20; ++i)
            send(last, nullptr);
        EXPECT_TRUE(runMainLoopUntil([&] { return last.back == last.calls; }, 30));
        EXPECT_EQ(last.answered, 20);
        // A connection kept alive keeps its last message until it closes.
        g_object_unref(session);
        EXPECT_TRUE(runMainLoopUntil([&] { return ends.ended == ends.started; }, 10));
        g_signal_remove_emission_hook(started, hook);
    }
    g_main_context_release(nullptr);
    EXPECT_EQ(ends.endedOffTheMainLoop, 0) << "of " << ends.ended;
}
