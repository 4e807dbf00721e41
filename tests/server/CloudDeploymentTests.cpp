#include "server/PostgresTestDatabase.h"
#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <csignal>

using namespace orvane::testing;

namespace {

std::string runScript(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {ORVANE_SOURCE_DIR "/scripts/postgres-cluster"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr,
                            &status, &error);
    std::string text = out ? out : "";
    g_free(out);
    if (!ran || !g_spawn_check_wait_status(status, nullptr)) {
        g_clear_error(&error);
        throw std::runtime_error("postgres-cluster " + arguments[0] + " failed");
    }
    return text.substr(0, text.find('\n'));
}

CloudServiceProcess::Options onDatabase(const std::string& url) {
    CloudServiceProcess::Options options;
    options.database = url;
    return options;
}

std::string newSession(CloudHttpClient& client, const CloudServiceProcess& service) {
    auto answer = client.post(service.url("auth/sign-in/anonymous"));
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.header("set-auth-token");
}

bool knows(CloudHttpClient& client, const CloudServiceProcess& service, const std::string& token) {
    auto answer = client.get(service.url("auth/get-session"), token);
    return answer.status == 200 && !answer.json().is_null();
}

} // namespace

TEST(CloudDeployment, TwoServicesOnOnePostgreSQLShareEverySessionAndAKillLosesNone) {
    auto cluster = PostgresTestDatabase::clusterURL();
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL cluster (scripts/test starts one; set ORVANE_TEST_POSTGRESQL)";
    PostgresTestDatabase database(*cluster);
    auto first = std::make_unique<CloudServiceProcess>(onDatabase(database.url()));
    CloudServiceProcess second(onDatabase(database.url()));
    CloudHttpClient client;

    std::string token = newSession(client, *first);
    EXPECT_TRUE(knows(client, second, token));
    EXPECT_EQ(client.get(second.url("account"), token).status, 200);
    ASSERT_EQ(client.post(second.url("auth/sign-out"), token).status, 200);
    EXPECT_FALSE(knows(client, *first, token));
    EXPECT_EQ(client.get(first->url("account"), token).status, 401);

    std::vector<std::string> tokens;
    for (int i = 0; i < 20; ++i)
        tokens.push_back(newSession(client, *first));
    first->stop(SIGKILL);
    for (const auto& made : tokens)
        EXPECT_TRUE(knows(client, second, made));
    CloudServiceProcess restarted(onDatabase(database.url()));
    for (const auto& made : tokens)
        EXPECT_TRUE(knows(client, restarted, made));
}

TEST(CloudDeployment, SQLiteKeepsEverySessionThroughAKill) {
    auto folder = std::filesystem::temp_directory_path() / ("orvane-cloud-kill-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    CloudServiceProcess::Options options;
    options.dataFolder = folder;
    std::vector<std::string> tokens;
    CloudHttpClient client;
    {
        CloudServiceProcess service(options);
        for (int i = 0; i < 20; ++i)
            tokens.push_back(newSession(client, service));
        service.stop(SIGKILL);
    }
    CloudServiceProcess restarted(options);
    for (const auto& made : tokens)
        EXPECT_TRUE(knows(client, restarted, made));
    std::filesystem::remove_all(folder);
}

// Its own cluster, since it stops the database under the service.
TEST(CloudDeployment, ADatabaseRestartGivesAClearStatusAndTheServiceCarriesOnAfter) {
    if (!PostgresTestDatabase::clusterURL())
        GTEST_SKIP() << "no PostgreSQL cluster (scripts/test starts one; set ORVANE_TEST_POSTGRESQL)";
    auto folder =
        std::filesystem::temp_directory_path() / ("orvane-cloud-restart-" + std::to_string(getpid()));
    std::string url = runScript({"start", folder.string()});
    struct Cleanup {
        std::filesystem::path folder;
        ~Cleanup() {
            try {
                runScript({"destroy", folder.string()});
            } catch (...) {
            }
        }
    } cleanup{folder};

    CloudServiceProcess service(onDatabase(url));
    CloudHttpClient client;
    std::string token = newSession(client, service);
    ASSERT_TRUE(knows(client, service, token));

    runScript({"stop", folder.string()});
    for (const char* path : {"auth/get-session", "account"}) {
        auto down = client.get(service.url(path), token);
        EXPECT_EQ(down.status, 503) << path << " " << down.body;
        EXPECT_NE(down.json()["error"].get<std::string>().find("database"), std::string::npos);
        EXPECT_FALSE(down.header("retry-after").empty());
    }
    EXPECT_EQ(client.post(service.url("auth/sign-in/anonymous")).status, 503);

    EXPECT_EQ(runScript({"start", folder.string()}), url);
    EXPECT_TRUE(knows(client, service, token));
    EXPECT_EQ(client.get(service.url("account"), token).status, 200);
    EXPECT_FALSE(newSession(client, service).empty());
}
