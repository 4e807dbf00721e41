#include "server/PostgresTestDatabase.h"
#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"
#include "support/CloudSignInPage.h"
#include "support/LoopbackSocket.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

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

// A service on PostgreSQL keeps nothing in its data folder: run by a system
// user without a home folder, where the default one cannot be made, it
// starts and answers.
TEST(CloudDeployment, AServiceOnPostgreSQLStartsWhereNoDataFolderCanBeMade) {
    auto cluster = PostgresTestDatabase::clusterURL();
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL cluster (scripts/test starts one; set ORVANE_TEST_POSTGRESQL)";
    PostgresTestDatabase database(*cluster);
    TestEnvironment env;
    writeFile(env.root() / "a-file", "");
    auto options = onDatabase(database.url());
    options.dataFolder = env.root() / "a-file" / "orvane-cloud";
    CloudServiceProcess service(options);
    CloudHttpClient client;
    EXPECT_TRUE(knows(client, service, newSession(client, service)));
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

// A service stopped while calls keep coming (a restart under load) ends
// cleanly: the work that ends after its main loop must not answer from its
// own thread while the service is taken down.
TEST(CloudDeployment, AServiceStoppedUnderLoadEndsCleanly) {
    for (int round = 0; round < 10; ++round) {
        CloudServiceProcess service;
        std::string token;
        {
            CloudHttpClient client;
            token = newSession(client, service);
        }
        std::atomic<bool> going = true;
        std::vector<std::thread> callers;
        for (int i = 0; i < 8; ++i)
            callers.emplace_back([&] {
                while (going) {
                    int fd = connectToLoopback(service.port());
                    std::string call = "GET /api/account HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                       "Authorization: Bearer " +
                                       token + "\r\n\r\n";
                    send(fd, call.data(), call.size(), MSG_NOSIGNAL);
                    char answer[1024];
                    pollfd ready{fd, POLLIN, 0};
                    if (poll(&ready, 1, 1000) > 0)
                        recv(fd, answer, sizeof answer, 0);
                    close(fd);
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int status = service.stop(SIGTERM);
        going = false;
        for (auto& caller : callers)
            caller.join();
        ASSERT_TRUE(WIFEXITED(status))
            << "round " << round << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round;
    }
}

// A service that starts while another one writes to the fresh database (the
// services of one machine started together) waits for it: turning the file
// to WAL needs it alone.
TEST(CloudDeployment, AServiceStartedWhileAnotherWritesAFreshSQLiteFileWaitsForIt) {
    TestEnvironment env;
    CloudServiceProcess::Options options;
    options.dataFolder = env.root() / "data";
    std::filesystem::create_directories(options.dataFolder);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((options.dataFolder / "orvane-cloud.sqlite").c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread done([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
    });
    std::unique_ptr<CloudServiceProcess> service;
    std::string failure;
    try {
        service = std::make_unique<CloudServiceProcess>(options);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    done.join();
    ASSERT_EQ(failure, "");
    CloudHttpClient client;
    std::string token = newSession(client, *service);
    EXPECT_TRUE(knows(client, *service, token));
}

// An upgrade: services started together on a database an earlier version
// made, whose sessions had no last use, all start and keep every session.
TEST(CloudDeployment, ServicesStartedTogetherOnAnEarlierSQLiteFileAllStartAndKeepItsSessions) {
    TestEnvironment env;
    CloudServiceProcess::Options options;
    options.dataFolder = env.root() / "data";
    std::string token;
    {
        CloudServiceProcess earlier(options);
        CloudHttpClient client;
        token = newSession(client, earlier);
    }
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open((options.dataFolder / "orvane-cloud.sqlite").c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(writer, "ALTER TABLE sessions DROP COLUMN last_used_at", nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Held while the services start, so that they all come to the upgrade
    // before any of them may make it.
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread done([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
    });
    constexpr int count = 3;
    std::unique_ptr<CloudServiceProcess> services[count];
    std::string failures[count];
    std::vector<std::thread> starts;
    for (int i = 0; i < count; ++i)
        starts.emplace_back([&, i] {
            try {
                services[i] = std::make_unique<CloudServiceProcess>(options);
            } catch (const std::exception& error) {
                failures[i] = error.what();
            }
        });
    for (auto& start : starts)
        start.join();
    done.join();
    CloudHttpClient client;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(failures[i], "") << "service " << i;
        EXPECT_TRUE(knows(client, *services[i], token)) << "service " << i;
    }
}

std::string logOf(const CloudServiceProcess& service) {
    std::ifstream file(service.logFile());
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The operator reads why the calls answer 503: once, with the database's
// own reason, and never its password.
TEST(CloudOperation, ADatabaseOutOfReachIsLoggedOnceWithWhyAndWithoutItsPassword) {
    CloudServiceProcess service(onDatabase("postgresql://orvane:s3cret@127.0.0.1:1/cloud"));
    CloudHttpClient client;
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(client.get(service.url("health")).status, 503);
    std::string log = logOf(service);
    EXPECT_EQ(countOf(log, "cannot reach the database"), 1u) << log;
    EXPECT_NE(log.find("Connection refused"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

// A database of its own and a role, not a superuser, that signs in to it, as
// a deployment's own user does; both go with it.
struct RoleDatabase {
    RoleDatabase(const std::string& cluster, const std::string& attributes)
        : name("orvane_limited_" + std::to_string(getpid())), database(cluster) {
        database.executeOnCluster("CREATE ROLE " + name + " LOGIN " + attributes);
        // postgresql://USER@host/... -> postgresql://ROLE@host/...
        url = database.url();
        const auto userStart = url.find("://") + 3;
        url.replace(userStart, url.find('@') - userStart, name);
    }
    ~RoleDatabase() {
        try {
            database.execute("DROP OWNED BY " + name);
            database.executeOnCluster("DROP ROLE IF EXISTS " + name);
        } catch (...) {
        }
    }
    std::string name;
    PostgresTestDatabase database;
    std::string url;
};

// A database that takes fewer connections than the service's workers (its
// limit reached as services were added): the calls the others take answer
// 503, and the log says why once, not "cannot reach" and "answers again"
// by turns with every call.
TEST(CloudOperation, ADatabaseThatTakesNoMoreConnectionsIsLoggedOnceWithWhy) {
    auto cluster = PostgresTestDatabase::clusterURL();
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL cluster (scripts/test starts one; set ORVANE_TEST_POSTGRESQL)";
    // Superusers are not held to a limit: the service signs in as a role of its own.
    RoleDatabase limited(*cluster, "CONNECTION LIMIT 1");
    limited.database.execute("GRANT CREATE ON SCHEMA public TO " + limited.name);

    auto options = onDatabase(limited.url);
    options.extraArguments = {"--storage-workers", "3"};
    CloudServiceProcess service(options);
    std::atomic<int> answered = 0, refused = 0;
    std::vector<std::thread> callers;
    for (int i = 0; i < 6; ++i)
        callers.emplace_back([&] {
            CloudHttpClient client;
            for (int call = 0; call < 10; ++call)
                ++(client.get(service.url("health")).status == 200 ? answered : refused);
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_GT(answered, 0);
    std::string log = logOf(service);
    EXPECT_LE(countOf(log, "calls answer 503 until the database answers"), 1u) << log;
    EXPECT_EQ(countOf(log, "the database answers again"), 0u) << log;
    if (refused > 0) {
        EXPECT_EQ(countOf(log, "too many connections for role"), 1u) << log;
    }
}

// A PostgreSQL cluster of the test's own (scripts/postgres-cluster), for a
// test that stops it or changes its settings; destroyed when it goes.
struct OwnCluster {
    explicit OwnCluster(const std::string& name)
        : folder(std::filesystem::temp_directory_path() /
                 ("orvane-cloud-" + name + "-" + std::to_string(getpid()))),
          url(runScript({"start", folder.string()})) {}
    ~OwnCluster() {
        try {
            runScript({"destroy", folder.string()});
        } catch (...) {
        }
    }
    std::filesystem::path folder;
    std::string url;
};

// Its own cluster, since it stops the database under the service.
TEST(CloudDeployment, ADatabaseRestartGivesAClearStatusAndTheServiceCarriesOnAfter) {
    if (!PostgresTestDatabase::clusterURL())
        GTEST_SKIP() << "no PostgreSQL cluster (scripts/test starts one; set ORVANE_TEST_POSTGRESQL)";
    OwnCluster cluster("restart");
    const std::string& url = cluster.url;

    CloudServiceProcess service(onDatabase(url));
    CloudHttpClient client;
    std::string token = newSession(client, service);
    ASSERT_TRUE(knows(client, service, token));
    std::string page = CloudSignInPage::intent(client, service, std::nullopt);

    EXPECT_EQ(client.get(service.url("health")).status, 200);
    runScript({"stop", cluster.folder.string()});
    // The address a load balancer polls says the service cannot serve.
    auto health = client.get(service.url("health"));
    EXPECT_EQ(health.status, 503);
    EXPECT_FALSE(health.header("retry-after").empty());
    for (const char* path : {"auth/get-session", "account"}) {
        auto down = client.get(service.url(path), token);
        EXPECT_EQ(down.status, 503) << path << " " << down.body;
        EXPECT_NE(down.json()["error"].get<std::string>().find("database"), std::string::npos);
        EXPECT_FALSE(down.header("retry-after").empty());
    }
    EXPECT_EQ(client.post(service.url("auth/sign-in/anonymous")).status, 503);
    // The sign-in page is read by a person: a page of its own, not JSON.
    for (const auto& down :
         {client.get(page), CloudSignInPage::submit(client, page, "sign-in", "ada", "pw")}) {
        EXPECT_EQ(down.status, 503);
        EXPECT_EQ(down.header("content-type").rfind("text/html", 0), 0u) << down.body;
        EXPECT_NE(down.body.find("cannot reach its database"), std::string::npos) << down.body;
        EXPECT_EQ(down.body.find("refused"), std::string::npos) << down.body;
        EXPECT_FALSE(down.header("retry-after").empty());
    }
    EXPECT_EQ(countOf(logOf(service), "calls answer 503 until the database answers"), 1u) << logOf(service);

    EXPECT_EQ(runScript({"start", cluster.folder.string()}), url);
    EXPECT_EQ(client.get(service.url("health")).status, 200);
    EXPECT_EQ(countOf(logOf(service), "the database answers again"), 1u) << logOf(service);
    EXPECT_TRUE(knows(client, service, token));
    EXPECT_EQ(client.get(service.url("account"), token).status, 200);
    EXPECT_FALSE(newSession(client, service).empty());
}

// Asks for the service's health until it answers the status (5 s at most);
// the last status.
int healthBecomes(CloudHttpClient& client, const CloudServiceProcess& service, int status) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int got = client.get(service.url("health")).status;
    while (got != status && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        got = client.get(service.url("health")).status;
    }
    return got;
}

// Runs statements on a cluster of the test's own; false when one fails.
bool runOn(const std::string& url, const std::vector<std::string>& statements) {
    PGconn* connection = PQconnectdb(url.c_str());
    bool ok = PQstatus(connection) == CONNECTION_OK;
    for (const auto& sql : statements) {
        if (!ok)
            break;
        PGresult* result = PQexec(connection, sql.c_str());
        ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
    }
    PQfinish(connection);
    return ok;
}

// A server that takes no writes any more (a standby after a failover, or a
// database turned read-only as its disk fills) is no database to serve
// from: the balancer and the callers hear 503, not a healthy service whose
// every sign-in fails with 500. Its own cluster, since it changes the
// server's settings.
TEST(CloudDeployment, AReadOnlyDatabaseIsTakenAsOutOfReachUntilItTakesWritesAgain) {
    if (!PostgresTestDatabase::clusterURL())
        GTEST_SKIP() << "no PostgreSQL cluster (scripts/test starts one; set ORVANE_TEST_POSTGRESQL)";
    OwnCluster cluster("read-only");
    const std::string& url = cluster.url;

    CloudServiceProcess service(onDatabase(url));
    CloudHttpClient client;
    std::string token = newSession(client, service);
    ASSERT_TRUE(
        runOn(url, {"ALTER SYSTEM SET default_transaction_read_only = on", "SELECT pg_reload_conf()"}));
    // The server's processes take the setting as they get to it.
    healthBecomes(client, service, 503);
    // Each storage worker's connection, opened while the server took writes.
    for (int call = 0; call < 6; ++call) {
        EXPECT_EQ(client.get(service.url("health")).status, 503) << "call " << call;
        EXPECT_EQ(client.post(service.url("auth/sign-in/anonymous")).status, 503) << "call " << call;
    }
    EXPECT_NE(logOf(service).find("read-only"), std::string::npos) << logOf(service);

    ASSERT_TRUE(runOn(url, {"ALTER SYSTEM RESET default_transaction_read_only", "SELECT pg_reload_conf()"}));
    EXPECT_EQ(healthBecomes(client, service, 200), 200);
    EXPECT_FALSE(newSession(client, service).empty());
    EXPECT_TRUE(knows(client, service, token));
}

// The cluster's server and its children (one per connection).
std::vector<pid_t> serverProcesses(const std::filesystem::path& folder) {
    std::ifstream pidFile(folder / "data" / "postmaster.pid");
    pid_t server = 0;
    pidFile >> server;
    std::vector<pid_t> found = {server};
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == server)
            found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

// The status of one health call over a connection of its own, waited for
// longer than the service ever needs.
int healthOver(const CloudServiceProcess& service, int seconds) {
    int fd = connectToLoopback(service.port());
    std::string head = "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, seconds * 1000) > 0) {
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
}

// A server that stops answering without closing its connections (its host
// frozen, a disk that hangs) is out of reach within seconds, not a health
// check and calls that wait for good. Its own cluster, since it freezes it.
TEST(CloudDeployment, AFrozenDatabaseIsOutOfReachWithinSecondsAndTakenBackAfter) {
    if (!PostgresTestDatabase::clusterURL())
        GTEST_SKIP() << "no PostgreSQL cluster (scripts/test starts one; set ORVANE_TEST_POSTGRESQL)";
    OwnCluster cluster("frozen");
    // One worker, whose connection is open when the server freezes.
    auto options = onDatabase(cluster.url);
    options.extraArguments = {"--storage-workers", "1"};
    CloudServiceProcess service(options);
    CloudHttpClient client;
    std::string token = newSession(client, service);
    auto frozen = serverProcesses(cluster.folder);
    for (pid_t process : frozen)
        kill(process, SIGSTOP);
    struct Thaw {
        std::vector<pid_t> processes;
        ~Thaw() {
            for (pid_t process : processes)
                kill(process, SIGCONT);
        }
    } thaw{frozen};
    EXPECT_EQ(healthOver(service, 40), 503);
    EXPECT_NE(logOf(service).find("cannot reach the database"), std::string::npos) << logOf(service);
    for (pid_t process : frozen)
        kill(process, SIGCONT);
    EXPECT_EQ(healthBecomes(client, service, 200), 200);
    EXPECT_TRUE(knows(client, service, token));
}

// A database whose user may not make the tables (PostgreSQL 15 lets no one
// but the owner create in "public"): each call is refused at once with a
// status, none waits for good, and the service takes the database as soon
// as the user may.
TEST(CloudDeployment, ADatabaseThatRefusesTheTablesIsAnErrorEveryTimeUntilItTakesThem) {
    auto cluster = PostgresTestDatabase::clusterURL();
    if (!cluster)
        GTEST_SKIP() << "no PostgreSQL cluster (scripts/test starts one; set ORVANE_TEST_POSTGRESQL)";
    RoleDatabase limited(*cluster, "");
    limited.database.execute("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
    const std::string& role = limited.name;
    const std::string& url = limited.url;

    CloudServiceProcess service(onDatabase(url));
    CloudHttpClient client;
    for (int call = 0; call < 3; ++call) {
        auto refused = client.get(service.url("health"));
        EXPECT_EQ(refused.status, 500) << "call " << call << ": " << refused.body;
        EXPECT_EQ(client.post(service.url("auth/sign-in/anonymous")).status, 500) << "call " << call;
    }
    limited.database.execute("GRANT CREATE ON SCHEMA public TO " + role);
    EXPECT_EQ(client.get(service.url("health")).status, 200);
    EXPECT_FALSE(newSession(client, service).empty());
}

TEST(CloudOperation, EachCallLeavesOneLogLineWithoutItsSecrets) {
    CloudServiceProcess service;
    CloudHttpClient client;
    std::string token = newSession(client, service);
    EXPECT_EQ(client.get(service.url("health")).status, 200);
    std::string page = CloudSignInPage::intent(client, service, token);
    auto callback = CloudSignInPage::callbackAddress(
        CloudSignInPage::submit(client, page, "create", "logged", "secret-password-1"));
    std::string code = CloudSignInPage::queryOf(callback)["code"];
    std::string linked = CloudSignInPage::exchange(client, service, code);
    ASSERT_FALSE(linked.empty());
    EXPECT_EQ(client.get(service.url("no/such/place?token=" + token)).status, 404);

    std::ifstream file(service.logFile());
    std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::regex line(R"(orvane-cloud: (GET|POST) (/api/[a-z/-]+|-) ([0-9]{3}) [0-9]+\.[0-9] ms)");
    int lines = 0;
    for (std::sregex_iterator match(log.begin(), log.end(), line), end; match != end; ++match)
        ++lines;
    // The sign-in, the health check, the intent, the form, the exchange and the stray call.
    EXPECT_EQ(lines, 6) << log;
    EXPECT_NE(log.find("POST /api/auth/native-apple/authorize 303"), std::string::npos) << log;
    EXPECT_NE(log.find("GET - 404"), std::string::npos) << log;
    for (const std::string& secret :
         {token, linked, code, std::string("secret-password-1"), CloudSignInPage::queryOf(page)["state"]})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Waits until the log holds the text; the whole log.
std::string waitForLog(const CloudServiceProcess& service, const std::string& part) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string log = logOf(service);
    while (log.find(part) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log = logOf(service);
    }
    return log;
}

// A client that goes away before its answer is no failure of the service's:
// its line must not count among the service's errors.
TEST(CloudOperation, ACallWhoseClientWentAwayIsLoggedAsSuchNotAsAServerError) {
    CloudServiceProcess service;
    for (const char* path : {"auth/sign-in/anonymous", "auth/native-apple/exchange"}) {
        int fd = connectToLoopback(service.port());
        std::string head = std::string("POST /api/") + path +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n\r\n{\"code\": \"";
        ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        close(fd);
        std::string line = std::string("POST /api/") + path + " 499";
        std::string log = waitForLog(service, line);
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
    EXPECT_EQ(logOf(service).find(" 500 "), std::string::npos) << logOf(service);
}

// A call the service itself fails (a full disk, a damaged database) is
// logged as the 500 its client got, not as a client that went away: the
// operator counts those lines to find the service's faults.
TEST(CloudOperation, ACallTheServiceFailsIsLoggedAsItsServerError) {
    CloudServiceProcess service;
    CloudHttpClient client;
    EXPECT_FALSE(newSession(client, service).empty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((service.dataFolder() / "orvane-cloud.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    // Every new session fails as a full disk would.
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON sessions "
                           "BEGIN SELECT RAISE(ABORT, 'no room left'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    EXPECT_EQ(client.post(service.url("auth/sign-in/anonymous")).status, 500);
    std::string log = waitForLog(service, "POST /api/auth/sign-in/anonymous 500 ");
    EXPECT_NE(log.find("POST /api/auth/sign-in/anonymous 500 "), std::string::npos) << log;
    EXPECT_EQ(log.find(" 499 "), std::string::npos) << log;
}

// A balancer or monitor that checks with HEAD (as HAProxy's httpchk can) is
// answered as its GET would be, without the body: a 405 took the service
// out of the balancer while it was sound.
TEST(CloudOperation, AHeadRequestIsAnsweredAsItsGet) {
    CloudServiceProcess service;
    const std::pair<const char*, const char*> cases[] = {{"health", "HTTP/1.1 200 OK"},
                                                         {"account", "HTTP/1.1 401 Unauthorized"}};
    for (const auto& [path, statusLine] : cases) {
        int fd = connectToLoopback(service.port());
        std::string head = std::string("HEAD /api/") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
        std::string answer;
        char buffer[4096];
        pollfd ready{fd, POLLIN, 0};
        // Everything that comes within a moment: the head, and no body after it.
        while (poll(&ready, 1, answer.find("\r\n\r\n") == std::string::npos ? 5000 : 300) > 0) {
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        close(fd);
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), statusLine) << answer;
        EXPECT_EQ(answer.size(), answer.find("\r\n\r\n") + 4) << "no body: " << answer;
    }
    std::string log = waitForLog(service, "HEAD /api/account 401");
    EXPECT_NE(log.find("HEAD /api/health 200"), std::string::npos) << log;
}

// However long a method a client sends, its call's line ends, and the next
// call's line starts on a line of its own.
TEST(CloudOperation, AClientsLongMethodLeavesTheLogLinesApart) {
    CloudServiceProcess service;
    int fd = connectToLoopback(service.port());
    std::string head =
        std::string(3000, 'X') + " /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    char answer[512];
    EXPECT_GT(recv(fd, answer, sizeof answer, 0), 0);
    close(fd);
    CloudHttpClient client;
    EXPECT_EQ(client.get(service.url("health")).status, 200);
    std::string log = waitForLog(service, "GET /api/health 200");
    EXPECT_NE(log.find("\norvane-cloud: GET /api/health 200"), std::string::npos) << log;
    EXPECT_NE(log.find("orvane-cloud: " + std::string(24, 'X') + " - 405 "), std::string::npos) << log;
}

// A method is the client's bytes: one holding a terminal's escape sequence
// would recolour or retitle the terminal of an operator who tails the log.
TEST(CloudOperation, AClientsMethodReachesTheLogWithoutTerminalControls) {
    CloudServiceProcess service;
    const std::pair<std::string, std::string> cases[] = {
        {"GE\x1b]0;owned\x07T", "GE\\x1B]0;owned\\x07T - 405 "},
        {"P\x1b[2JOST", "P\\x1B[2JOST - 405 "},
        {"\xff\\x41", "\\xFF\\x5Cx41 - 405 "},
    };
    for (const auto& [method, logged] : cases) {
        int fd = connectToLoopback(service.port());
        std::string head = method + " /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
        char answer[512];
        EXPECT_GT(recv(fd, answer, sizeof answer, 0), 0);
        close(fd);
        std::string log = waitForLog(service, logged);
        EXPECT_NE(log.find("orvane-cloud: " + logged), std::string::npos) << log;
    }
    EXPECT_EQ(logOf(service).find('\x1b'), std::string::npos);
}

TEST(CloudOperation, TheDataIsPrivateAndAReadableKeyFileIsRefused) {
    TestEnvironment env;
    auto data = env.root() / "data";
    std::filesystem::create_directories(data);
    std::filesystem::permissions(data, std::filesystem::perms::all);
    CloudServiceProcess::Options options;
    options.dataFolder = data;
    {
        CloudServiceProcess service(options);
        CloudHttpClient client;
        ASSERT_FALSE(newSession(client, service).empty());
        auto mode = [](const std::filesystem::path& path) {
            struct stat status {};
            stat(path.c_str(), &status);
            return status.st_mode & 0777;
        };
        EXPECT_EQ(mode(data), 0700u);
        for (const char* name : {"orvane-cloud.sqlite", "orvane-cloud.sqlite-wal", "orvane-cloud.sqlite-shm"})
            EXPECT_EQ(mode(data / name), 0600u) << name;
    }

    auto key = env.root() / "provider.conf";
    writeFile(key, "key = sk-kept-secret\n");
    std::filesystem::permissions(key, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    gchar* err = nullptr;
    gint status = 0;
    std::vector<std::string> arguments = {CloudServiceProcess::executable(),
                                          "--listen",
                                          "127.0.0.1:0",
                                          "--data",
                                          data.string(),
                                          "--provider-key-file",
                                          key.string()};
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                             nullptr, &err, &status, nullptr));
    std::string said = err ? err : "";
    g_free(err);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(said.find("other users"), std::string::npos) << said;
    EXPECT_EQ(said.find("sk-kept-secret"), std::string::npos) << said;
}

TEST(CloudOperation, AnAnonymousSessionUnusedForItsLifetimeEnds) {
    CloudServiceProcess::Options options;
    options.extraArguments = {"--anonymous-session-lifetime", "2s"};
    CloudServiceProcess service(options);
    CloudHttpClient client;
    std::string idle = newSession(client, service);
    std::string used = newSession(client, service);
    std::string account = CloudSignInPage::accountToken(client, service, "kept", "kept-password", true);
    ASSERT_FALSE(account.empty());
    // Past the lifetime, with one session used all along (asking for the
    // idle one would count as its use).
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(knows(client, service, used));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_FALSE(knows(client, service, idle));
    EXPECT_EQ(client.get(service.url("account"), idle).status, 401);
    EXPECT_TRUE(knows(client, service, used));
    EXPECT_TRUE(knows(client, service, account));
}
