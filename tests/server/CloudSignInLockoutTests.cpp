// Wrong passwords sent at once, to one service or two sharing the database:
// no more are checked than the tries allow.
#include "server/PostgresTestDatabase.h"
#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"
#include "support/CloudSignInPage.h"
#include "support/LoopbackSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace orvane::testing;

namespace {

enum class Backend { sqlite, postgresql };

const char* const wrongText = "The account name or password is not right.";
const char* const lockedText = "Too many wrong passwords";

} // namespace

// (back end, posts at once, services)
class CloudSignInLockoutTest : public ::testing::TestWithParam<std::tuple<Backend, int, int>> {};

TEST_P(CloudSignInLockoutTest, ParallelWrongPasswordsCheckAtMostFivePerAccount) {
    auto [backend, posts, processes] = GetParam();
    std::unique_ptr<PostgresTestDatabase> database;
    CloudServiceProcess::Options options;
    auto folder =
        std::filesystem::temp_directory_path() / ("orvane-cloud-lockout-" + std::to_string(getpid()));
    if (backend == Backend::postgresql) {
        auto cluster = PostgresTestDatabase::clusterURL();
        if (!cluster)
            GTEST_SKIP() << "no PostgreSQL cluster (scripts/test starts one; set ORVANE_TEST_POSTGRESQL)";
        database = std::make_unique<PostgresTestDatabase>(*cluster);
        options.database = database->url();
    } else {
        // Two services may share one SQLite folder too.
        std::filesystem::remove_all(folder);
        options.dataFolder = folder;
    }
    std::vector<std::unique_ptr<CloudServiceProcess>> services;
    for (int i = 0; i < processes; ++i)
        services.push_back(std::make_unique<CloudServiceProcess>(options));
    CloudHttpClient client;
    ASSERT_FALSE(
        CloudSignInPage::accountToken(client, *services[0], "victim", "right-password", true).empty());

    // One attempt per post, each on the service whose host it names, so only
    // the account's tries bound them.
    std::vector<std::pair<const CloudServiceProcess*, std::string>> attempts;
    for (int i = 0; i < posts; ++i) {
        const auto& service = *services[static_cast<std::size_t>(i % processes)];
        attempts.emplace_back(&service, CloudSignInPage::intent(client, service, std::nullopt));
        ASSERT_FALSE(attempts.back().second.empty());
    }
    std::atomic<int> checked = 0, locked = 0, other = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    for (const auto& [service, page] : attempts)
        threads.emplace_back([&, page = page] {
            CloudHttpClient own;
            while (!go)
                std::this_thread::yield();
            auto answer = CloudSignInPage::submit(own, page, "sign-in", "victim", "wrong-password");
            if (answer.body.find(wrongText) != std::string::npos)
                ++checked;
            else if (answer.body.find(lockedText) != std::string::npos)
                ++locked;
            else
                ++other;
        });
    go = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(checked + locked, posts);
    EXPECT_GE(checked, 1);
    EXPECT_LE(checked, 5);
    // Locked for the right password too, on every service.
    for (const auto& service : services) {
        std::string page = CloudSignInPage::intent(client, *service, std::nullopt);
        auto answer = CloudSignInPage::submit(client, page, "sign-in", "victim", "right-password");
        EXPECT_NE(answer.body.find(lockedText), std::string::npos) << answer.status;
    }
    services.clear();
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(AtOnce, CloudSignInLockoutTest,
                         ::testing::Combine(::testing::Values(Backend::sqlite, Backend::postgresql),
                                            ::testing::Values(5, 20, 60), ::testing::Values(1, 2)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Backend::sqlite ? "SQLite_"
                                                                                           : "PostgreSQL_") +
                                    std::to_string(std::get<1>(info.param)) + "Posts_" +
                                    std::to_string(std::get<2>(info.param)) +
                                    (std::get<2>(info.param) == 1 ? "Service" : "Services");
                         });

TEST(CloudSignInLockout, ParallelPostsToOneAttemptCheckAtMostFive) {
    CloudServiceProcess service;
    CloudHttpClient client;
    ASSERT_FALSE(CloudSignInPage::accountToken(client, service, "grace", "hopper-1906", true).empty());
    std::string page = CloudSignInPage::intent(client, service, std::nullopt);
    std::atomic<int> checked = 0, ended = 0, expired = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i)
        threads.emplace_back([&, i] {
            CloudHttpClient own;
            // Names without an account: only the attempt's tries bound them.
            auto answer =
                CloudSignInPage::submit(own, page, "sign-in", "nobody" + std::to_string(i), "guess");
            if (answer.body.find(wrongText) != std::string::npos)
                ++checked;
            else if (CloudSignInPage::callbackAddress(answer).find("error=too_many_attempts") !=
                     std::string::npos)
                ++ended;
            else if (answer.status == 410)
                ++expired;
        });
    for (auto& thread : threads)
        thread.join();
    // Four shown again; the fifth ends the attempt, and the rest find it
    // ended or over.
    EXPECT_EQ(checked, 4);
    EXPECT_GE(ended, 1);
    EXPECT_EQ(ended + expired, 16);
    // The account itself was never tried.
    EXPECT_FALSE(CloudSignInPage::accountToken(client, service, "grace", "hopper-1906", false).empty());
}

TEST(CloudSignInLockout, SignInsArePerClientAddressLimited) {
    CloudServiceProcess::Options options;
    options.signInsPerMinute = 3;
    CloudServiceProcess service(options);
    CloudHttpClient client;
    std::string token = client.post(service.url("auth/sign-in/anonymous")).header("set-auth-token");
    ASSERT_FALSE(token.empty());
    std::string page = CloudSignInPage::intent(client, service, std::nullopt);
    EXPECT_FALSE(page.empty());
    EXPECT_FALSE(CloudSignInPage::intent(client, service, token).empty());
    for (const char* path : {"auth/sign-in/anonymous", "auth/native-apple/sign-in-intent"}) {
        auto refused = client.post(service.url(path));
        EXPECT_EQ(refused.status, 429) << path;
        EXPECT_EQ(refused.header("retry-after"), "60");
        EXPECT_NE(refused.json()["error"].get<std::string>().find("Too many"), std::string::npos);
    }
    // The page a person posts to says it as a page.
    auto form = CloudSignInPage::submit(client, page, "sign-in", "someone", "password");
    EXPECT_EQ(form.status, 429);
    EXPECT_NE(form.body.find("Too many sign-ins from this address"), std::string::npos) << form.body;
    EXPECT_EQ(form.header("content-type").rfind("text/html", 0), 0u);
    // Its status line names it, for a balancer's or an operator's log, with a
    // body of a known length or a chunked one (answered with a close).
    for (const char* body : {"Content-Length: 2\r\n\r\n{}", "Transfer-Encoding: chunked\r\n\r\n2\r\n{}"}) {
        int fd = connectToLoopback(service.port());
        std::string head =
            std::string("POST /api/auth/sign-in/anonymous HTTP/1.1\r\nHost: 127.0.0.1\r\n") + body;
        ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
        std::string answer;
        char buffer[512];
        pollfd ready{fd, POLLIN, 0};
        while (answer.find("\r\n") == std::string::npos && poll(&ready, 1, 5000) > 0) {
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        close(fd);
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 429 Too Many Requests") << body;
    }
    // Other calls go on.
    EXPECT_EQ(client.get(service.url("account"), token).status, 200);
}
