// The service's connections and request sizes, through raw sockets where a
// client library would hide what goes over the wire.
#include "server/PostgresTestDatabase.h"
#include "support/CloudHttpClient.h"
#include "support/CloudServiceProcess.h"
#include "support/LoopbackSocket.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace orvane::testing;

namespace {

int statusOf(const std::string& answer) {
    // Past any "100 Continue".
    auto at = answer.rfind("HTTP/1.1 ");
    return at == std::string::npos ? 0 : std::atoi(answer.c_str() + at + 9);
}

// Sends what it can; false once the service has closed its side or has
// answered (then the rest is not wanted).
bool sendSome(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        pollfd waiting{fd, POLLOUT | POLLIN, 0};
        if (poll(&waiting, 1, 5000) <= 0 || (waiting.revents & (POLLIN | POLLERR | POLLHUP)))
            return false;
        ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EAGAIN)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Everything the service sends until it closes or pauses for the bound.
std::string readAnswer(int fd, int milliseconds = 10000) {
    std::string answer;
    char chunk[8192];
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, milliseconds) <= 0)
            break;
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        answer.append(chunk, static_cast<std::size_t>(n));
        // Done once the last head's body is all there (or, streamed, ended).
        auto start = answer.rfind("HTTP/1.1 ");
        auto end = answer.find("\r\n\r\n", start);
        if (end == std::string::npos || statusOf(answer) == 100)
            continue;
        auto length = answer.find("Content-Length: ", start);
        if (length != std::string::npos && length < end &&
            answer.size() >= end + 4 + std::stoul(answer.substr(length + 16)))
            break;
        // A chunked body ends with its empty chunk.
        if (answer.find("\r\n0\r\n\r\n", end) != std::string::npos)
            break;
    }
    return answer;
}

std::string head(const std::string& method, const std::string& path, int port,
                 const std::vector<std::string>& lines) {
    std::string text =
        method + " /api/" + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& line : lines)
        text += line + "\r\n";
    return text + "\r\n";
}

std::string newSession(CloudHttpClient& client, const CloudServiceProcess& service) {
    return client.post(service.url("auth/sign-in/anonymous")).header("set-auth-token");
}

bool knows(CloudHttpClient& client, const CloudServiceProcess& service, const std::string& token) {
    auto answer = client.get(service.url("auth/get-session"), token);
    return answer.status == 200 && answer.json()["user"].is_object();
}

// The service's socket descriptors (its storage opens files as it goes).
std::size_t openDescriptors(pid_t pid) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (std::filesystem::read_symlink(entry.path(), error).string().rfind("socket:", 0) == 0)
            ++count;
    return count;
}

// Polls until the service holds at most `most` descriptors; the last count.
std::size_t waitForDescriptors(pid_t pid, std::size_t most, std::chrono::seconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    std::size_t count = openDescriptors(pid);
    while (count > most && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        count = openDescriptors(pid);
    }
    return count;
}

std::size_t peakMemoryKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoul(line.substr(6));
    return 0;
}

std::string chunk(std::size_t size) {
    char length[32];
    std::snprintf(length, sizeof length, "%zx\r\n", size);
    return length + std::string(size, 'x') + "\r\n";
}

} // namespace

// Each request is refused from its head, before the body that would not fit
// is read: the client gets the answer, the service keeps no more than the
// limit in memory, and it answers everyone else after.
TEST(CloudRequestLimits, OversizedBodiesAndHeadsAreRefusedBeforeTheyAreRead) {
    CloudServiceProcess::Options options;
    options.extraArguments = {"--max-body-size", "1M", "--max-header-size", "16K"};
    CloudServiceProcess service(options);
    CloudHttpClient client;
    std::string token = newSession(client, service);
    const std::string forged(43, 'A');
    const int port = service.port();

    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> token;
        std::vector<std::string> headers;
        // Chunked: chunks sent until the service answers, up to this many bytes.
        std::size_t chunkedBytes;
        int status;
    };
    const std::string json = "Content-Type: application/json";
    const Case cases[] = {
        {"a declared length above the limit, with a session",
         "ai/chat",
         token,
         {json, "Content-Length: 1000000000"},
         0,
         413},
        {"a declared length above the limit, without a token",
         "ai/chat",
         std::nullopt,
         {json, "Content-Length: 1000000000"},
         0,
         401},
        {"a chunked body without a token",
         "ai/chat",
         std::nullopt,
         {json, "Transfer-Encoding: chunked"},
         64 << 20,
         401},
        {"a chunked body with a token of no session",
         "ai/chat",
         forged,
         {json, "Transfer-Encoding: chunked"},
         64 << 20,
         401},
        {"a chunked body with a session, past the limit",
         "ai/chat",
         token,
         {json, "Transfer-Encoding: chunked"},
         64 << 20,
         413},
        {"an agent step past the limit",
         "ai/agent",
         token,
         {json, "Transfer-Encoding: chunked"},
         64 << 20,
         413},
        {"a sign-in form of 100 KB",
         "auth/native-apple/authorize",
         std::nullopt,
         {"Content-Type: application/x-www-form-urlencoded", "Content-Length: 100000"},
         0,
         413},
        {"an exchange body of 1 MB",
         "auth/native-apple/exchange",
         std::nullopt,
         {json, "Content-Length: 1000000"},
         0,
         413},
        {"a head of 40 KB", "auth/get-session", token, {"X-Padding: " + std::string(40'000, 'p')}, 0, 431},
        {"a head of 40 KB on no route",
         "no/such/route",
         std::nullopt,
         {"X-Padding: " + std::string(40'000, 'p')},
         0,
         431},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto lines = item.headers;
        if (item.token)
            lines.push_back("Authorization: Bearer " + *item.token);
        int fd = connectToLoopback(port);
        ASSERT_GE(fd, 0);
        bool open = sendSome(fd, head("POST", item.path, port, lines));
        for (std::size_t sent = 0; open && sent < item.chunkedBytes; sent += 256 * 1024)
            open = sendSome(fd, chunk(256 * 1024));
        std::string answer = readAnswer(fd);
        close(fd);
        EXPECT_EQ(statusOf(answer), item.status) << answer.substr(0, 200);
        // The sign-in page's refusals are pages a person reads.
        const char* says = item.path == "auth/native-apple/authorize" ? "Sign-in refused" : "\"error\"";
        EXPECT_NE(answer.find(says), std::string::npos) << answer.substr(0, 200);
        EXPECT_TRUE(knows(client, service, token));
    }
    // 64 MB were sent at it in chunks; it kept about the limit.
    EXPECT_LT(peakMemoryKiB(service.pid()), 48u * 1024);

    // A body within the limit is read and answered, and the connection kept.
    int fd = connectToLoopback(port);
    std::string body =
        nlohmann::json{
            {"message", "What does it cost?"},
            {"context", {{"title", "Fares"}, {"text", std::string(600'000, 'a') + " It costs two euros."}}}}
            .dump();
    for (int round = 0; round < 2; ++round) {
        bool sent = sendSome(fd, head("POST", "ai/chat", port,
                                      {json, "Authorization: Bearer " + token,
                                       "Content-Length: " + std::to_string(body.size())}) +
                                     body);
        std::string answer = readAnswer(fd, 10000);
        ASSERT_TRUE(sent) << answer.substr(0, 300);
        EXPECT_EQ(statusOf(answer), 200) << answer.substr(0, 200);
    }
    close(fd);
}

TEST(CloudRequestLimits, TheDefaultLimitTakesTheLargestPageTheProgramSends) {
    CloudServiceProcess service;
    CloudHttpClient client;
    std::string token = newSession(client, service);
    // The largest model's budget: about 2.8 million characters, here of
    // three bytes each in UTF-8.
    std::string text;
    for (int i = 0; i < 2'800'000; ++i)
        text += "\xe6\x97\xa5";
    auto answer = client.post(service.url("ai/chat"), token,
                              nlohmann::json{{"message", "hi"}, {"context", {{"text", text}}}}.dump());
    EXPECT_NE(answer.status, 413);
}

// libsoup 3.2 keeps a connection its client closed between two requests in
// CLOSE-WAIT for ever; the service closes each, and idle ones after its time.
class CloudConnectionTest : public ::testing::TestWithParam<bool> {};

TEST_P(CloudConnectionTest, DescriptorsReturnToTheirBaselineAfterKeepAliveClientsClose) {
    CloudServiceProcess::Options options;
    options.tls = GetParam();
    CloudServiceProcess service(options);
    {
        CloudHttpClient warmUp(service.certificateFile());
        newSession(warmUp, service);
    }
    std::size_t baseline = waitForDescriptors(service.pid(), 0, std::chrono::seconds(1));
    for (int round = 0; round < 3; ++round) {
        // Each client keeps its connection after its calls, then closes it.
        std::vector<std::unique_ptr<CloudHttpClient>> clients;
        for (int i = 0; i < 100; ++i) {
            clients.push_back(std::make_unique<CloudHttpClient>(service.certificateFile()));
            std::string token = newSession(*clients.back(), service);
            ASSERT_TRUE(knows(*clients.back(), service, token));
        }
        EXPECT_GE(openDescriptors(service.pid()), baseline + 100);
        clients.clear();
        EXPECT_LE(waitForDescriptors(service.pid(), baseline, std::chrono::seconds(10)), baseline)
            << "round " << round;
    }
    CloudHttpClient after(service.certificateFile());
    EXPECT_FALSE(newSession(after, service).empty());
}

INSTANTIATE_TEST_SUITE_P(PlainAndTLS, CloudConnectionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TLS" : "Plain"; });

// A connection that ends with its call leaves none behind and nothing of the
// service broken: one whose client goes away while it sends its body (a
// window closed, a connection lost), which libsoup gives up, and one that
// asks to be closed after its answer (HTTP/1.0, "Connection: close", as
// balancers and simple clients send), which libsoup closes itself; neither
// connection is taken from libsoup a second time.
TEST(CloudConnections, ConnectionsThatEndWithTheirCallLeaveTheServiceSound) {
    CloudServiceProcess service;
    std::size_t baseline = waitForDescriptors(service.pid(), 0, std::chrono::seconds(1));
    const int port = service.port();
    std::string token;
    {
        CloudHttpClient client;
        token = newSession(client, service);
    }
    const std::string authorization = "Authorization: Bearer " + token;
    std::vector<int> gone;
    // A call that needs no session and one whose session is looked up first.
    for (const std::string path : {"auth/native-apple/exchange", "ai/chat"})
        for (int i = 0; i < 5; ++i) {
            int fd = connectToLoopback(port);
            sendSome(fd, head("POST", path, port,
                              {authorization, "Content-Type: application/json", "Content-Length: 1000"}) +
                             "{\"message\": \"");
            gone.push_back(fd);
        }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int fd : gone)
        close(fd);

    struct Closing {
        const char* name;
        std::string request;
    };
    const Closing closing[] = {
        {"HTTP/1.1, Connection: close", head("GET", "account", port, {authorization, "Connection: close"})},
        {"HTTP/1.0", "GET /api/health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"},
    };
    for (const auto& call : closing)
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(call.name);
            int fd = connectToLoopback(port);
            ASSERT_TRUE(sendSome(fd, call.request));
            // Answered in the call's own version.
            EXPECT_EQ(readAnswer(fd, 5000).substr(8, 5), " 200 ");
            // The service has closed its side: nothing more comes.
            char byte = 0;
            EXPECT_EQ(recv(fd, &byte, 1, 0), 0);
            close(fd);
        }

    EXPECT_LE(waitForDescriptors(service.pid(), baseline, std::chrono::seconds(10)), baseline);
    CloudHttpClient after;
    EXPECT_FALSE(newSession(after, service).empty());
    std::ifstream file(service.logFile());
    std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find("CRITICAL"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
}

TEST(CloudConnections, IdleConnectionsAreClosedAfterTheIdleTimeAndTheBacklogIsLarge) {
    CloudServiceProcess::Options options;
    // Long enough that all are open before the first is closed, on a busy machine too.
    options.extraArguments = {"--idle-timeout", "3s"};
    CloudServiceProcess service(options);
    std::size_t baseline = waitForDescriptors(service.pid(), 0, std::chrono::seconds(1));
    const int port = service.port();
    std::string token;
    {
        CloudHttpClient client;
        token = newSession(client, service);
    }
    std::vector<int> idle;
    // Connections that never send, that send half a head, that keep their
    // connection after a call, and that stop halfway through a request's
    // body (a client gone without closing); the clients never close them.
    for (int i = 0; i < 20; ++i) {
        int fd = connectToLoopback(port);
        sendSome(fd, head("POST", "ai/chat", port,
                          {"Authorization: Bearer " + token, "Content-Type: application/json",
                           "Content-Length: 1000"}) +
                         "{\"message\": \"");
        idle.push_back(fd);
    }
    for (int i = 0; i < 300; ++i)
        idle.push_back(connectToLoopback(port));
    for (int i = 0; i < 50; ++i) {
        int fd = connectToLoopback(port);
        sendSome(fd, "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        idle.push_back(fd);
    }
    for (int i = 0; i < 50; ++i) {
        int fd = connectToLoopback(port);
        sendSome(fd, head("GET", "health", port, {}));
        EXPECT_EQ(statusOf(readAnswer(fd, 2000)), 200);
        idle.push_back(fd);
    }
    // Heads larger than libsoup reads: it ends those connections itself, and
    // the idle sweep must not take them after that.
    for (int i = 0; i < 3; ++i) {
        int fd = connectToLoopback(port);
        sendSome(fd, head("GET", "health", port, {"X-Filler: " + std::string(70000, 'a')}));
        idle.push_back(fd);
    }
    EXPECT_GE(waitForDescriptors(service.pid(), baseline + 420, std::chrono::seconds(0)), baseline + 300);
    EXPECT_LE(waitForDescriptors(service.pid(), baseline, std::chrono::seconds(10)), baseline);
    for (int fd : idle)
        close(fd);
    std::ifstream file(service.logFile());
    std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find("CRITICAL"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;

    // The listening socket's backlog, as the kernel reports it.
    FILE* listing = popen(("ss -ltnH 'sport = :" + std::to_string(port) + "'").c_str(), "r");
    ASSERT_TRUE(listing);
    char line[512] = {};
    std::string text = fgets(line, sizeof line, listing) ? line : "";
    pclose(listing);
    unsigned long backlog = 0;
    std::sscanf(text.c_str(), "%*s %*u %lu", &backlog);
    EXPECT_GE(backlog, 1024u) << text;
}

namespace {

// A burst of clients above the service's descriptor limit is refused while
// it lasts; once they have gone, the service accepts again.
TEST(CloudConnections, RunningOutOfDescriptorsStopsAcceptingOnlyWhileItLasts) {
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    rlimit few = own;
    few.rlim_cur = 64;
    // The service inherits the lower limit; the test keeps its own.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    std::unique_ptr<CloudServiceProcess> service;
    try {
        service = std::make_unique<CloudServiceProcess>();
    } catch (...) {
        setrlimit(RLIMIT_NOFILE, &own);
        throw;
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
    const int port = service->port();
    std::vector<int> burst;
    for (int i = 0; i < 100; ++i)
        burst.push_back(connectToLoopback(port));
    // Until the service holds as many as it may and its accept has failed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (openDescriptors(service->pid()) < 50 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(openDescriptors(service->pid()), 50u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int fd : burst)
        close(fd);
    CloudHttpClient client;
    ASSERT_EQ(client.get(service->url("health")).status, 200);
    EXPECT_FALSE(newSession(client, *service).empty());
}

} // namespace
