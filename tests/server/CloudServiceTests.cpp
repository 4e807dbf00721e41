#include "CloudOptions.h"

#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <glib.h>

using namespace orvane::testing;
using orvane::cloud::CloudOptions;

namespace {

std::string runProgram(const std::vector<std::string>& arguments, int* exitStatus) {
    std::vector<std::string> all = {CloudServiceProcess::executable()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    EXPECT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                             &status, nullptr));
    std::string text = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
}

} // namespace

TEST(CloudOptions, SettingsComeFromOptionsAndTheConfigurationFile) {
    TestEnvironment env;
    auto configuration = env.root() / "cloud.conf";
    writeFile(configuration, "# a deployment\nlisten = 127.0.0.1:9000\ndata = /srv/cloud\n"
                             "database = postgresql://cloud@db/cloud\n");
    auto fromFile = CloudOptions::parse({"--config", configuration.string()});
    ASSERT_TRUE(fromFile) << fromFile.error();
    EXPECT_EQ(fromFile->listenPort, 9000);
    EXPECT_EQ(fromFile->dataFolder, "/srv/cloud");
    EXPECT_EQ(fromFile->databaseURL, "postgresql://cloud@db/cloud");

    // No shell reads the file (nor what follows "--data="): a path in the home
    // folder is where the operator meant, not below the folder it starts in.
    writeFile(configuration, "data = ~/cloud\ntls-certificate = ~/c.pem\ntls-key = ~/k.pem\n"
                             "listen = 127.0.0.1:0\n");
    const std::string home = g_get_home_dir();
    auto inHome = CloudOptions::parse({"--config", configuration.string()});
    ASSERT_TRUE(inHome) << inHome.error();
    EXPECT_EQ(inHome->dataFolder, home + "/cloud");
    EXPECT_EQ(inHome->tlsCertificate, home + "/c.pem");
    EXPECT_EQ(inHome->tlsKey, home + "/k.pem");
    auto homeOption =
        CloudOptions::parse({"--data=~/cloud", "--provider-key-file=~/key", "--config", "~/none"});
    ASSERT_FALSE(homeOption);
    EXPECT_NE(homeOption.error().find("cannot read " + home + "/none"), std::string::npos)
        << homeOption.error();
    auto named = CloudOptions::parse({"--data=~/cloud", "--provider-key-file=~/key"});
    ASSERT_TRUE(named) << named.error();
    EXPECT_EQ(named->dataFolder, home + "/cloud");
    EXPECT_EQ(named->providerKeyFile, home + "/key");
    EXPECT_EQ(CloudOptions::parse({"--data", "~other/cloud"})->dataFolder, "~other/cloud");
    writeFile(configuration, "# a deployment\nlisten = 127.0.0.1:9000\ndata = /srv/cloud\n"
                             "database = postgresql://cloud@db/cloud\n");

    auto overridden = CloudOptions::parse({"--config", configuration.string(), "--listen=[::1]:0"});
    ASSERT_TRUE(overridden) << overridden.error();
    EXPECT_EQ(overridden->listenHost, "::1");
    EXPECT_EQ(overridden->listenPort, 0);
    EXPECT_EQ(overridden->dataFolder, "/srv/cloud");

    struct Case {
        std::vector<std::string> arguments;
        const char* errorMentions;
    };
    // A folder opens as a file would and reads as an empty one.
    const std::string folder = env.root().string();
    const Case refused[] = {
        {{"--config", folder}, "cannot read"},
        {{"--listen", "0.0.0.0:8787"}, "loopback"},
        {{"--listen", "192.168.1.2:443", "--tls-certificate", "c.pem"}, "go together"},
        {{"--listen", "example.org:80"}, "numeric address"},
        {{"--listen", "127.0.0.1:99999"}, "port"},
        {{"--database", "mysql://db"}, "postgresql://"},
        {{"--frobnicate", "1"}, "unknown option"},
        {{"--data"}, "needs a value"},
        {{"--config", "/nonexistent/cloud.conf"}, "cannot read"},
        {{"--max-body-size", "12q"}, "a size"},
        {{"--max-header-size", "1M"}, "60K"},
        {{"--idle-timeout", "0"}, "a time"},
        {{"--listen-backlog", "-3"}, "connections"},
        {{"--anonymous-session-lifetime", "soon"}, "a time"},
    };
    for (const auto& item : refused) {
        auto parsed = CloudOptions::parse(item.arguments);
        ASSERT_FALSE(parsed) << item.arguments[0];
        EXPECT_NE(parsed.error().find(item.errorMentions), std::string::npos) << parsed.error();
    }
    writeFile(configuration, "listen 127.0.0.1:1\n");
    EXPECT_FALSE(CloudOptions::parse({"--config", configuration.string()}));
    // A comment after a value, or a value in quotes, would be read as part of
    // it: a data folder nobody meant, with an empty database.
    const std::pair<const char*, const char*> unclearLines[] = {
        {"data = /srv/cloud # the data", ":2: a comment goes on a line of its own"},
        {"data = /srv/cloud\t# the data", ":2: a comment goes on a line of its own"},
        {"data = \"/srv/cloud\"", ":2: write the value of data without quotes"},
        {"data = '/srv/cloud'", ":2: write the value of data without quotes"},
    };
    for (const auto& [line, errorMentions] : unclearLines) {
        writeFile(configuration, std::string("listen = 127.0.0.1:0\n") + line + "\n");
        auto parsed = CloudOptions::parse({"--config", configuration.string()});
        ASSERT_FALSE(parsed) << line << " read as " << parsed->dataFolder;
        EXPECT_NE(parsed.error().find(errorMentions), std::string::npos) << parsed.error();
    }
    writeFile(configuration, "data = /srv/cloud#1\n");
    EXPECT_EQ(CloudOptions::parse({"--config", configuration.string()})->dataFolder, "/srv/cloud#1");
    auto limits = CloudOptions::parse({"--max-body-size", "8M", "--max-header-size", "16k", "--idle-timeout",
                                       "2m", "--anonymous-session-lifetime", "30d", "--sign-ins-per-minute",
                                       "0", "--listen-backlog", "512"});
    ASSERT_TRUE(limits) << limits.error();
    EXPECT_EQ(limits->maxBodyBytes, 8u * 1024 * 1024);
    EXPECT_EQ(limits->maxHeaderBytes, 16u * 1024);
    EXPECT_EQ(limits->idleTimeoutSeconds, 120);
    EXPECT_EQ(limits->anonymousSessionSeconds, 30 * 24 * 60 * 60);
    EXPECT_EQ(limits->signInsPerMinute, 0);
    EXPECT_EQ(limits->listenBacklog, 512);
    auto tls =
        CloudOptions::parse({"--listen", "0.0.0.0:443", "--tls-certificate", "c.pem", "--tls-key", "k.pem"});
    EXPECT_TRUE(tls && tls->usesTLS());
}

TEST(CloudProgram, HelpListsEverySettingAndBadOptionsFailClearly) {
    int status = -1;
    std::string help = runProgram({"--help"}, &status);
    EXPECT_EQ(status, 0);
    for (const char* option :
         {"--listen", "--data", "--database", "--tls-certificate", "--tls-key", "--provider-key-file",
          "--config", "--listen-backlog", "--idle-timeout", "--max-body-size", "--max-header-size",
          "--sign-ins-per-minute", "--anonymous-session-lifetime"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    std::string refused = runProgram({"--listen", "0.0.0.0:0"}, &status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(refused.find("loopback"), std::string::npos) << refused;
}

// A --database that libpq cannot read is wrong until the operator mends it:
// the start fails and says why, rather than answer 503 for good. Its text
// leaves out the password it may quote.
TEST(CloudProgram, AnUnreadableDatabaseAddressStopsTheStartWithoutItsPassword) {
    CloudServiceProcess::Options options;
    options.database = "postgresql://ada:s3cret%zz@db.internal/cloud";
    try {
        CloudServiceProcess service(options);
        FAIL() << "the service started on " << *options.database;
    } catch (const std::runtime_error& error) {
        std::string said = error.what();
        EXPECT_NE(said.find("--database is not an address PostgreSQL can read"), std::string::npos) << said;
        EXPECT_EQ(said.find("s3cret"), std::string::npos) << said;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"postgresql://ada:s3cret@[::1/cloud", "IPv6"},
        {"postgresql://ada@db.internal/cloud?sslmod=require", "\"sslmod\""},
        {"postgres://ada:s3cret@db.internal/cloud?connect_timeout", "\"connect_timeout\""},
    };
    for (const auto& [url, mention] : refused) {
        auto parsed = CloudOptions::parse({"--database", url});
        ASSERT_FALSE(parsed) << url;
        EXPECT_NE(parsed.error().find(mention), std::string::npos) << parsed.error();
        EXPECT_EQ(parsed.error().find("s3cret"), std::string::npos) << parsed.error();
    }
    EXPECT_TRUE(CloudOptions::parse(
        {"--database", "postgresql://ada:s3cret@db.internal:6432/cloud?sslmode=require"}));
}

// A certificate given with another certificate's key: every client's
// handshake would fail, so the service does not start, and says why.
TEST(CloudProgram, ACertificateWithAKeyNotItsOwnStopsTheStart) {
    TestEnvironment env;
    std::filesystem::create_directories(env.root() / "first");
    std::filesystem::create_directories(env.root() / "second");
    auto first = CloudServiceProcess::testCertificate(env.root() / "first");
    auto second = CloudServiceProcess::testCertificate(env.root() / "second");
    CloudServiceProcess::Options options;
    options.extraArguments = {"--tls-certificate", first.certificate.string(), "--tls-key",
                              second.key.string()};
    try {
        CloudServiceProcess service(options);
        FAIL() << "the service started with another certificate's key";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("the TLS certificate and key do not work together"),
                  std::string::npos)
            << error.what();
    }
    options.extraArguments = {"--tls-certificate", first.certificate.string(), "--tls-key",
                              first.key.string()};
    CloudServiceProcess service(options);
    CloudHttpClient client(first.certificate);
    EXPECT_EQ(client.get(service.url("health")).status, 200);
}

// The account road: an anonymous session, its status and models, sign-out.
class CloudSessionTest : public ::testing::TestWithParam<bool> {};

TEST_P(CloudSessionTest, AnonymousSessionLivesUntilSignOut) {
    CloudServiceProcess::Options options;
    options.tls = GetParam();
    CloudServiceProcess service(options);
    EXPECT_EQ(service.baseURL().rfind(GetParam() ? "https://127.0.0.1:" : "http://127.0.0.1:", 0), 0u);
    CloudHttpClient client(service.certificateFile());

    auto signIn = client.post(service.url("auth/sign-in/anonymous"));
    ASSERT_EQ(signIn.status, 200) << signIn.body;
    std::string token = signIn.header("set-auth-token");
    ASSERT_EQ(token.size(), 43u);
    EXPECT_EQ(token.find(token.substr(0, 43)), 0u);

    auto session = client.get(service.url("auth/get-session"), token);
    ASSERT_EQ(session.status, 200);
    EXPECT_TRUE(session.json()["user"]["isAnonymous"].get<bool>());
    std::string userID = session.json()["user"]["id"];
    EXPECT_FALSE(userID.empty());

    auto account = client.get(service.url("account"), token);
    ASSERT_EQ(account.status, 200) << account.body;
    EXPECT_FALSE(account.json()["hasAppleAccount"].get<bool>());
    auto allowed = account.json()["allowedModelIDs"];
    ASSERT_FALSE(allowed.empty());

    auto models = client.get(service.url("ai/models"), token);
    ASSERT_EQ(models.status, 200);
    // Held: a loop over a member of the temporary parse would read freed memory.
    auto listed = models.json()["models"];
    ASSERT_EQ(listed.size(), allowed.size());
    for (auto& model : listed) {
        EXPECT_EQ(model["id"].get<std::string>().rfind(model["providerID"].get<std::string>() + "/", 0), 0u);
        EXPECT_FALSE(model["displayName"].get<std::string>().empty());
    }

    // A second session is its own; signing one out leaves the other.
    std::string other = client.post(service.url("auth/sign-in/anonymous")).header("set-auth-token");
    EXPECT_NE(other, token);
    auto signOut = client.post(service.url("auth/sign-out"), token);
    ASSERT_EQ(signOut.status, 200);
    EXPECT_TRUE(signOut.json()["success"].get<bool>());
    EXPECT_TRUE(client.get(service.url("auth/get-session"), token).json().is_null());
    EXPECT_EQ(client.get(service.url("account"), token).status, 401);
    EXPECT_FALSE(client.post(service.url("auth/sign-out"), token).json()["success"].get<bool>());
    EXPECT_EQ(client.get(service.url("account"), other).status, 200);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTLS, CloudSessionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TLS" : "Plain"; });

TEST(CloudSession, RefusedCallsSayWhyInBothKeysAndUnknownTokensNameNoSession) {
    CloudServiceProcess service;
    CloudHttpClient client;
    std::string forged(43, 'A');
    struct Case {
        const char* method;
        const char* path;
        std::optional<std::string> token;
        int status;
    };
    const Case cases[] = {
        {"GET", "account", std::nullopt, 401},
        {"GET", "account", forged, 401},
        {"GET", "account", std::string("not a token"), 401},
        {"GET", "ai/models", forged, 401},
        {"POST", "auth/sign-out", std::nullopt, 401},
        {"GET", "auth/sign-in/anonymous", std::nullopt, 405},
        {"GET", "no/such/endpoint", std::nullopt, 404},
    };
    for (const auto& item : cases) {
        auto response =
            client.send(item.method, service.url(item.path), item.token,
                        std::string(item.method) == "POST" ? std::optional<std::string>("{}") : std::nullopt);
        EXPECT_EQ(response.status, item.status) << item.path;
        auto body = response.json();
        EXPECT_TRUE(body["error"].is_string()) << response.body;
        EXPECT_EQ(body["error"], body["message"]);
    }
    // A program whose service address leaves out "/api" is told where the calls are.
    std::string root = service.baseURL().substr(0, service.baseURL().rfind("/api"));
    auto belowRoot = client.get(root + "/auth/get-session");
    EXPECT_EQ(belowRoot.status, 404);
    EXPECT_NE(belowRoot.json()["message"].get<std::string>().find("ends in /api"), std::string::npos)
        << belowRoot.body;
    for (const auto& token : {std::optional<std::string>(), std::optional<std::string>(forged)}) {
        auto session = client.get(service.url("auth/get-session"), token);
        EXPECT_EQ(session.status, 200);
        EXPECT_EQ(session.body, "null");
    }
}
