#include "models/TabLoadFailure.h"
#include "platform/Preferences.h"
#include "repositories/InMemoryWorkspaceRepository.h"
#include "stores/BrowserStore.h"
#include "stores/BrowserWindowModel.h"
#include "stores/PageStateModel.h"
#include "support/ClosedPort.h"
#include "support/ConnectionReset.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/TestUrl.h"
#include "uisupport/LocalHttpsServer.h"
#include "web/WebViewCoordinator.h"

#include <giomm/init.h>

#include <gtest/gtest.h>
#include <webkit/webkit.h>

using namespace orvane;
using orvane::testing::closedPort;
using orvane::testing::LocalHttpServer;
using orvane::testing::LocalHttpsServer;
using Kind = TabLoadFailure::Kind;

namespace {

// A throw-away self-signed certificate for 127.0.0.1, only for this test: the
// engine must refuse it.
const char* kSelfSignedPem = "-----BEGIN CERTIFICATE-----\n"
                             "MIIBkDCCATagAwIBAgIULY921BpUDzYSRl0VvBfm+/fwCOowCgYIKoZIzj0EAwIw\n"
                             "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNTAzNTgwM1oYDzIxMjYxMTIx\n"
                             "MDM1ODAzWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
                             "PQMBBwNCAAQDi89Ow2E0IKW1R49bC45IBwdQx4qj2C0e3inFZqDCr9vaQGS1eliB\n"
                             "Z5f+URlBpTE/ccY4J+g3eHmyPElfqnLTo2QwYjAdBgNVHQ4EFgQUjEwd1SQjv8VC\n"
                             "kqEM0TOsKgIQtBwwHwYDVR0jBBgwFoAUjEwd1SQjv8VCkqEM0TOsKgIQtBwwDwYD\n"
                             "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC\n"
                             "IGvsmC7/P6FudyR0fvWlLy775LWwKj6DtAlgb1lgR6jrAiEA9ZwD+UhMuMUPKlR1\n"
                             "Amj6rKaFAeIHdbOqAiAaRs0q8BM=\n"
                             "-----END CERTIFICATE-----\n"
                             "-----BEGIN PRIVATE KEY-----\n"
                             "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgaH1Xm1LX/UeMTGaK\n"
                             "xOEw+240a9Q1EPkDs5osO5WBHX+hRANCAAQDi89Ow2E0IKW1R49bC45IBwdQx4qj\n"
                             "2C0e3inFZqDCr9vaQGS1eliBZ5f+URlBpTE/ccY4J+g3eHmyPElfqnLT\n"
                             "-----END PRIVATE KEY-----\n";

// The certificate above, for an HTTPS server on 127.0.0.1.
GTlsCertificate* selfSignedCertificate() {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(kSelfSignedPem, -1, &error);
    EXPECT_TRUE(certificate) << (error ? error->message : "");
    g_clear_error(&error);
    return certificate;
}

// One web view whose loads end either finished or failed with an error.
class LoadProbe {
public:
    LoadProbe() : view_(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()))) {
        g_signal_connect(
            view_, "load-failed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer self) {
                static_cast<LoadProbe*>(self)->error_ = LoadError::fromGError(*error);
                return TRUE; // no error page: its own load would end the next probe early
            }),
            this);
        g_signal_connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             auto* probe = static_cast<LoadProbe*>(self);
                             if (event == WEBKIT_LOAD_STARTED && probe->supersedeWhenStarted) {
                                 probe->supersedeWhenStarted = false;
                                 webkit_web_view_load_html(probe->view_, "<p>other</p>", nullptr);
                             }
                             if (event == WEBKIT_LOAD_STARTED && probe->stopWhenStarted)
                                 g_idle_add(
                                     +[](gpointer view) {
                                         webkit_web_view_stop_loading(WEBKIT_WEB_VIEW(view));
                                         return G_SOURCE_REMOVE;
                                     },
                                     probe->view_);
                             if (event == WEBKIT_LOAD_FINISHED)
                                 probe->finished_ = true;
                         }),
                         this);
        g_signal_connect(view_, "decide-policy",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
                             auto* probe = static_cast<LoadProbe*>(self);
                             if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE && probe->refuseResponses) {
                                 webkit_policy_decision_ignore(decision);
                                 return gboolean(TRUE);
                             }
                             return gboolean(FALSE);
                         }),
                         this);
    }
    ~LoadProbe() { g_object_unref(view_); }

    // The error of the load, or nullopt when it finished without one.
    std::optional<LoadError> load(const std::string& address) {
        error_.reset();
        finished_ = false;
        webkit_web_view_load_uri(view_, address.c_str());
        EXPECT_TRUE(orvane::testing::runMainLoopUntil([&] { return finished_; }, 30)) << address;
        // A load that took this one's place must end too, or it would end the next probe.
        EXPECT_TRUE(
            orvane::testing::runMainLoopUntil([&] { return !webkit_web_view_is_loading(view_); }, 30));
        return error_;
    }

    bool refuseResponses = false;
    bool stopWhenStarted = false;
    bool supersedeWhenStarted = false;

private:
    WebKitWebView* view_;
    std::optional<LoadError> error_;
    bool finished_ = false;
};

} // namespace

TEST(TabLoadFailureEngine, DomainNamesMatchTheEngine) {
    EXPECT_STREQ(LoadError::webKitNetworkDomain, g_quark_to_string(WEBKIT_NETWORK_ERROR));
    EXPECT_STREQ(LoadError::webKitPolicyDomain, g_quark_to_string(WEBKIT_POLICY_ERROR));
    EXPECT_STREQ(LoadError::ioDomain, g_quark_to_string(G_IO_ERROR));
    EXPECT_STREQ(LoadError::resolverDomain, g_quark_to_string(G_RESOLVER_ERROR));
    EXPECT_STREQ(LoadError::tlsDomain, g_quark_to_string(G_TLS_ERROR));
    EXPECT_EQ(LoadError::webKitNetworkCancelled, WEBKIT_NETWORK_ERROR_CANCELLED);
    EXPECT_EQ(LoadError::webKitPolicyFrameLoadInterrupted,
              WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

// Each row is a real load in a real web view; the table must classify what the
// engine reports.
TEST(TabLoadFailureEngine, RealLoadErrorsAreClassified) {
    LoadProbe probe;
    LocalHttpServer server;
    LocalHttpsServer secure(selfSignedCertificate(), "<p>secret</p>");
    server.serve("/page", "<p>hello</p>");
    server.serve("/file.bin", "binary", "application/octet-stream");
    // Never answers, so the load can be stopped while it waits.
    soup_server_add_handler(
        server.server(), "/hang",
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
            soup_server_message_pause(message);
        },
        nullptr, nullptr);
    // Takes the request and resets the connection instead of answering. On a
    // server of its own, so the engine never sends it over a connection kept
    // open from an earlier case: libsoup's retry of a request whose reused
    // connection was reset now and then trips a critical of its own in the
    // engine's network process, which fatal criticals end.
    LocalHttpServer resetting;
    soup_server_add_handler(
        resetting.server(), "/reset",
        [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
            orvane::testing::resetConnection(message);
        },
        nullptr, nullptr);

    enum class Setup { none, refuseResponse, stopWhenStarted, supersedeWhenStarted };
    struct Outcome {
        const char* domain;
        std::optional<Kind> kind; // nullopt: nothing to show
    };
    struct Case {
        const char* what;
        std::string address;
        Setup setup;
        std::vector<Outcome> accepted; // empty: the load succeeds
    };
    const Case cases[] = {
        {"served page", server.url("/page"), Setup::none, {}},
        {"closed port",
         "http://127.0.0.1:" + std::to_string(closedPort()) + "/",
         Setup::none,
         {{LoadError::ioDomain, Kind::connectionFailure}}},
        // The server's doing, with the network up: no promise of a reload when
        // the connection returns.
        {"connection reset by the server",
         resetting.url("/reset"),
         Setup::none,
         {{LoadError::ioDomain, Kind::connectionFailure}}},
        // A malformed name fails in the resolver without asking any server.
        {"unresolvable host",
         "http://no..such.invalid/",
         Setup::none,
         {{LoadError::resolverDomain, Kind::dnsFailure}}},
        // Under load WebKitGTK sometimes reports the refused certificate as a
        // cancelled operation instead; the tab must show a failure either way.
        {"untrusted certificate",
         secure.url(),
         Setup::none,
         {{LoadError::tlsDomain, Kind::connectionFailure}, {LoadError::ioDomain, Kind::generic}}},
        {"missing file",
         "file:///nonexistent/orvane-missing.html",
         Setup::none,
         {{LoadError::ioDomain, Kind::generic}}},
        {"response refused by policy",
         server.url("/file.bin"),
         Setup::refuseResponse,
         {{LoadError::webKitPolicyDomain, std::nullopt}}},
        {"stopped load",
         server.url("/hang"),
         Setup::stopWhenStarted,
         {{LoadError::webKitNetworkDomain, std::nullopt}}},
        {"superseded load",
         server.url("/hang"),
         Setup::supersedeWhenStarted,
         {{LoadError::webKitNetworkDomain, std::nullopt}}},
    };
    for (const auto& c : cases) {
        probe.refuseResponses = c.setup == Setup::refuseResponse;
        probe.stopWhenStarted = c.setup == Setup::stopWhenStarted;
        probe.supersedeWhenStarted = c.setup == Setup::supersedeWhenStarted;
        auto error = probe.load(c.address);
        if (c.accepted.empty()) {
            EXPECT_FALSE(error) << c.what << ": " << error->domain << " " << error->code;
            continue;
        }
        ASSERT_TRUE(error) << c.what;
        auto outcome = std::find_if(c.accepted.begin(), c.accepted.end(),
                                    [&](const Outcome& o) { return error->domain == o.domain; });
        ASSERT_NE(outcome, c.accepted.end()) << c.what << ": " << error->domain << " " << error->code;
        auto failure = TabLoadFailure::make(*error, orvane::testing::url(c.address.c_str()));
        ASSERT_EQ(failure.has_value(), outcome->kind.has_value())
            << c.what << ": " << error->domain << " " << error->code;
        if (failure) {
            EXPECT_EQ(failure->kind, *outcome->kind) << c.what << ": " << error->code;
            EXPECT_EQ(failure->message, error->localizedDescription);
        }
    }
}

namespace {

// The way this machine lets a process have a network namespace of its own:
// directly as root, else in a user namespace; nullopt when neither is allowed.
std::optional<std::vector<std::string>> networkNamespaceCommand() {
    for (std::vector<std::string> command :
         {std::vector<std::string>{"unshare", "-n"}, std::vector<std::string>{"unshare", "-r", "-n"}}) {
        std::vector<const char*> argv;
        for (const auto& part : command)
            argv.push_back(part.c_str());
        argv.push_back("true");
        argv.push_back(nullptr);
        int status = -1;
        if (g_spawn_sync(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                         nullptr, nullptr, nullptr, &status, nullptr) &&
            g_spawn_check_wait_status(status, nullptr))
            return command;
    }
    return std::nullopt;
}

constexpr const char* kOfflineChild = "ORVANE_TEST_WITHOUT_NETWORK";

} // namespace

// Without any network the engine reports the failed name lookup, not a missing
// network; the window's store, asking the system's network monitor, shows the
// offline page and waits for the network to load it again. The test runs
// itself again in a network namespace that has no network.
TEST(TabLoadFailureEngine, WithoutANetworkAFailedLookupShowsTheOfflinePage) {
    if (!g_getenv(kOfflineChild)) {
        auto command = networkNamespaceCommand();
        if (!command)
            GTEST_SKIP() << "network namespaces are not allowed here (unshare -n failed)";
        std::vector<std::string> args = *command;
        args.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
        args.push_back("--gtest_filter=TabLoadFailureEngine.WithoutANetworkAFailedLookupShowsTheOfflinePage");
        std::vector<const char*> argv;
        for (const auto& arg : args)
            argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        char** envp = g_environ_setenv(g_get_environ(), kOfflineChild, "1", TRUE);
        char* output = nullptr;
        int status = -1;
        GError* error = nullptr;
        ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv.data()), envp, G_SPAWN_SEARCH_PATH, nullptr,
                                 nullptr, &output, nullptr, &status, &error))
            << (error ? error->message : "");
        g_strfreev(envp);
        std::string text = output ? output : "";
        g_free(output);
        EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << text;
        EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
        return;
    }

    orvane::testing::TestEnvironment env;
    Gio::init();
    ASSERT_FALSE(g_network_monitor_get_network_available(g_network_monitor_get_default()))
        << "this namespace has a network";
    auto clock = std::make_shared<VirtualScheduler>();
    auto engine = std::make_shared<WebViewCoordinator>(WebViewCoordinator::Privacy::normal,
                                                       Preferences::standard(), clock);
    BrowserStore::Collaborators collaborators;
    collaborators.workspaceRepository = std::make_shared<InMemoryWorkspaceRepository>();
    collaborators.webCoordinator = std::move(engine);
    collaborators.scheduler = clock;
    BrowserWindowModel window(collaborators); // with the system's network monitor
    BrowserStore& store = window.store();

    // A malformed name fails in the resolver without asking any server.
    BrowserTab tab = store.newTab(*Url::parse("http://no..such.invalid/"));
    ASSERT_TRUE(orvane::testing::runMainLoopUntil(
        [&] { return window.pageState().loadFailure(tab.id).has_value(); }, 30));
    const TabLoadFailure failure = *window.pageState().loadFailure(tab.id);
    EXPECT_EQ(failure.kind, Kind::offline) << failure.message;
    EXPECT_EQ(failure.title(), "You're Offline");
    EXPECT_TRUE(window.pageState().isOfflineRecoveryMonitorRunning());
}
